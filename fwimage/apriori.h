// SPDX-License-Identifier: Apache-2.0
// The apriori files: freeform files whose RAW section lists the name GUIDs that the PEI
// foundation (the PEI apriori file) or the DXE dispatcher (the DXE apriori file) runs first, in
// that order.
#pragma once

#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/volume_edit.h"

namespace fwimage {

// The GUIDs the apriori file of a volume lists (the file's bytes).
std::vector<Guid> AprioriGuids(ByteView file);

// Appends `names` (those not yet listed) to the volume's apriori file named `apriori_name`,
// growing it into the pad file after it. Throws when the volume has no such file or when the
// pad file has no room for them, saying how many more GUIDs fit.
void AppendToApriori(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                     const std::vector<Guid>& names, const Guid& apriori_name);

}  // namespace fwimage
