#pragma once

// The embedded fonts live in the kit; the editor and overlays keep their short name.
#include "kit/theme/EmbeddedFonts.h"

namespace EmbeddedFonts = ostrel::EmbeddedFonts;
