// SPDX-License-Identifier: Apache-2.0
/* The test PEIM's report on the debug port 0x402, one line a fact:
 *   "ovmf pass <what>: <value>"                 a check that held
 *   "ovmf FAIL <what>: <value> expected <want>" a check that did not
 *   "ovmf info <what>: <value>"                 a figure, judged by nobody
 * and, last, "ovmf end: <passes> passed, <failures> failed". */
#ifndef OVMF_REPORT_H
#define OVMF_REPORT_H

#include <stdint.h>

void ReportCheck(const char* what, uint32_t value, uint32_t expected);
/* A check with no value to show: passes when `held` is non-zero. */
void ReportTruth(const char* what, int held);
void ReportInfo(const char* what, uint32_t value);
void ReportEnd(void);

#endif /* OVMF_REPORT_H */
