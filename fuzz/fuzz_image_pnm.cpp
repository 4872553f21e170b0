// The PPM / PGM reader over arbitrary bytes: bad sizes and maxima are refused, text and binary
// samples never read past the end; the file budget its header gives covers what it decodes.
#include <cstdlib>

#include "data/data_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    data_image img;
    size_t used = 0;
    uint64_t budget = data_image_file_budget(data, size);
    if (data_image_decode_pnm(data, size, &img, &used)) {
        // Binary samples have an exact size: the budget must reach them (text may carry any
        // amount of space and comments, and is read only as far as its budget).
        int binary = data[1] == '5' || data[1] == '6';
        if (used > size || img.bits != 8 || (binary && used > budget)) abort();
        data_image_free(&img);
    }
    return 0;
}
