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
#include "tools/commands/simulated_platform.h"
#include "tools/report/json_out.h"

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
