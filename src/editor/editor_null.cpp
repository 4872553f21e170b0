// This build carries no track editor. The program links this layer in its place, calling the
// same functions the editor will define, and --editor says plainly that there is nothing to open
// instead of adding an empty view to the Tab cycle.
#include "editor/editor.h"

int editor_available(void) {
    return 0;
}

int editor_key(int) {
    return 0; // every key goes on to the loop
}
