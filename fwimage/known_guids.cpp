// SPDX-License-Identifier: Apache-2.0
#include "fwimage/known_guids.h"

#include "fwimage/pi_layout.h"

namespace fwimage {

// Each FWIMAGE_GUID entry in the list expands to one comparison, and they run in list order. The
// first entry whose GUID text equals `definition` returns its codec, and a GUID that matches no
// entry falls through to the empty result.
std::string CodecName(const Guid& definition) {
#define FWIMAGE_GUID(id, text, codec)  \
  if (definition == KnownGuid(text)) { \
    return codec;                      \
  }
#include "fwimage/known_guids.def"
#undef FWIMAGE_GUID
  return "";
}

const char* AprioriKindName(AprioriKind kind) {
  switch (kind) {
    case AprioriKind::kPei:
      return "PEI";
    case AprioriKind::kDxe:
      return "DXE";
    case AprioriKind::kNone:
      break;
  }
  return "";
}

AprioriKind AprioriKindOf(const Guid& file_name) {
  if (file_name == KnownGuid(kPeiAprioriGuid)) {
    return AprioriKind::kPei;
  }
  return file_name == KnownGuid(kDxeAprioriGuid) ? AprioriKind::kDxe : AprioriKind::kNone;
}

Guid AprioriFileName(AprioriKind kind) {
  return KnownGuid(kind == AprioriKind::kPei ? kPeiAprioriGuid : kDxeAprioriGuid);
}

// Any kind other than kPei, kNone included, takes the driver test below, so kNone answers exactly
// as kDxe does.
bool AprioriDispatches(AprioriKind kind, uint8_t file_type) {
  if (kind == AprioriKind::kPei) {
    return file_type == ffs::kTypePeim || file_type == ffs::kTypeCombinedPeimDriver;
  }
  return file_type == ffs::kTypeDriver || file_type == ffs::kTypeCombinedPeimDriver ||
         file_type == ffs::kTypeCombinedMmDxe;
}

}  // namespace fwimage
