// The review sheet of every picture.
#pragma once

#include "tools/assets/Art.h"

namespace art {

Canvas ContactSheet(const std::vector<Picture>& pictures);

} // namespace art
