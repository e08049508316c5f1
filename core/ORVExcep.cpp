#include "core/ORVExcep.h"

// The exception classes are complete in their header; this unit anchors them in the library.
