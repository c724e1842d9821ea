// SPDX-License-Identifier: Apache-2.0
// What `earlyio csr` found for one request: the request as the record's CsrOffset and location
// carry it, where the module translated it and its fatal stops; with its text and JSON
// renderers. A batch line's answer is the same JSON object.
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/board.h"
#include "tools/simulation/simulated_platform.h"
#include "tools/registers/box_names.h"
#include "tools/vocabulary/json_out.h"

namespace earlyio {

struct CsrReport {
  // The request, from the record.
  uint32_t csr_offset, location;
  uint32_t box, fb, size_code, offset;
  uint32_t instance, socket, reserved;
  CsrAnswer answer;
  uint32_t width_code;  // the Attribute's access width: 0 8-bit .. 3 64-bit
  bool cache_enabled;
  const std::vector<sim::FatalRecord>* stops;  // in the order the module raised them
  // On a cache hit: the page came from a translation that ended in a fatal stop (in a batch,
  // an earlier line's), so the address is no register's either.
  bool cache_from_stop = false;
};

CsrReport MakeCsrReport(uint32_t csr_offset, uint32_t location, const CsrAnswer& answer,
                        bool cache_enabled, const std::vector<sim::FatalRecord>& stops);

// The answer's fields: the box type's name and number, the request's fields, the address (null
// after a fatal stop), on a miss where the box landed with the segment's base and whether that
// base was the fallback, and the stops.
template <typename To>
void Fields(const CsrReport& r, To& to) {
  const bool translated = r.stops->empty();
  to.Text("box", BoxName(r.box));
  to.Number("box_type", r.box);
  to.Number("instance", r.instance);
  to.Number("fb", r.fb);
  to.Number("socket", r.socket);
  to.Number("offset", r.offset);
  to.Number("size", 8u << r.size_code);
  to.Number("reserved", r.reserved);
  to.Number("csr_offset", r.csr_offset);
  to.Number("location", r.location);
  // The module's answer after a fatal stop is no register's address.
  to.NumberOrNull("address", translated, r.answer.address);
  to.HexOrNull("address_hex", translated, r.answer.address, 8);
  to.Number("attribute", r.answer.attribute);
  to.Number("width", 8u << r.width_code);
  to.Flag("cache_hit", r.answer.cache_hit);
  to.Flag("cache_enabled", r.cache_enabled);
  to.When(r.answer.cache_hit, "on a hit", [&] { to.Flag("cache_from_stop", r.cache_from_stop); });
  to.When(!r.answer.cache_hit, "on a miss", [&] {
    to.Number("bus", r.answer.bus);
    to.Number("device", r.answer.device);
    to.Number("function", r.answer.function);
    to.Number("segment", r.answer.segment);
    to.Number("base", r.answer.segment_base);
    to.Hex("base_hex", r.answer.segment_base, 8);
    to.Flag("fallback", r.answer.base_fallback);
  });
  to.Objects("fatal", *r.stops, [](const sim::FatalRecord& stop, auto& each) {
    each.Text("format", stop.format);
    each.Numbers("args", stop.args);
    each.Text("message", stop.Message());
  });
}

// The keys of the answer, as the help lists them: {"box", ..., "fatal"}.
std::string CsrAnswerKeys();

// The fixed-shape answer (without the line's end): the box type's name and number, the
// request's fields, the address (null after a fatal stop), on a miss where the box landed with
// the segment's base and whether that base was the fallback, on a hit whether a fatal stop's
// translation filled the cache (cache_from_stop), and the stops. With `messages`,
// each stop's message is appended there too, ending in "\n" (what a batch handler hands back
// as the line's fatal stops).
void WriteCsrAnswer(JsonOut& out, const CsrReport& report, std::string* messages = nullptr);

void PrintText(const CsrReport& report, std::ostream& out);
// One line.
void PrintJson(const CsrReport& report, std::ostream& out);

}  // namespace earlyio
