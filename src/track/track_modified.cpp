// The loaded track's modified flags.
#include "track/track_modified.h"

int track_modified;
