// The simulation's one table of calls up to drawing, the loading screen, the HUD and sound.
#include "base/zv_frontend.h"

zv_frontend_table zv_frontend;

void zv_frontend_set(const zv_frontend_table *table) {
    zv_frontend = table ? *table : zv_frontend_table{};
}
