// The PEI apriori file: a freeform file whose RAW section lists the name GUIDs the PEI
// foundation dispatches first, in that order.
#pragma once

#include <vector>

#include "fwimage/bytes.h"
#include "fwimage/guid.h"
#include "fwimage/volume_edit.h"

namespace fwimage {

// The GUIDs the apriori file of a volume lists (the file's bytes).
std::vector<Guid> AprioriGuids(ByteView file);

// Appends `names` (those not yet listed) to the PEI apriori file of the volume, growing it into
// the pad file after it. Throws when the volume has no apriori file or when the pad file has
// no room for them, saying how many more GUIDs fit.
void AppendToApriori(MutableBytes volume, const VolumeHeader& header, const VolumeFiles& layout,
                     const std::vector<Guid>& names);

}  // namespace fwimage
