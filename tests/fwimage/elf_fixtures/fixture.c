// SPDX-License-Identifier: Apache-2.0
/* A small i386 program whose code and data hold every kind of address a link resolves:
 * addresses of code, read-only data, data and zeroed data, with and without an offset, in code
 * and in pointer tables, a table that spans two 4 KiB pages, PC-relative calls, an absolute
 * address given to the linker (--defsym fixture_fixed=0x12345) and an undefined weak symbol.
 * Only the last two must not move with the image. */
extern const char fixture_fixed[];
extern int fixture_missing __attribute__((weak));

int fixture_counter;
static const char fixture_text[] = "fixture";
int fixture_values[4] = {1, 2, 3, 4};

__attribute__((noinline)) int FixtureAdd(int a) {
  return a + fixture_values[2];
}
__attribute__((noinline)) int FixtureTwice(int a) {
  return FixtureAdd(a) + FixtureAdd(a);
}

const void* fixture_far[1100] = {[0] = &fixture_counter, [1099] = &fixture_values[3]};
int (*const fixture_calls[])(int) = {FixtureAdd, FixtureTwice};
const void* const fixture_refs[] = {fixture_text + 3, fixture_fixed, &fixture_missing,
                                    &fixture_far[1099], fixture_calls};

int FixtureEntry(void) {
  fixture_counter += FixtureTwice(fixture_text[1]);
  return fixture_counter + (int)(long)fixture_fixed + (int)(long)&fixture_missing +
         fixture_calls[0](1) + (int)(long)fixture_refs[3];
}
