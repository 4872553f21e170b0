// The stock shapes of a bike (frame, forks, swingarm, wheels, rider): their text as the game
// data ships it, and the digests that tell stock data from changed data.
#pragma once

#include <cstddef>

#include "data/data_shape.h"

// The seven stock shapes of a bike, in fingerprint order.
enum { BIKE_STOCK_SHAPES = 7 };
const char *bike_shape_stock_name(int i);
// The text of a stock shape file, as zvgen writes it (written into buf; returns its length).
size_t bike_shape_stock_text(int i, char *buf, size_t size);
// Registers all seven stock shapes from their text.
void bike_shape_register_stock(void);
// SHA-1 over the stock shapes' text in fingerprint order: 40 hex digits into hex[41].
void bike_shape_stock_digest(char hex[41]);
// SHA-1 over the named data files in fingerprint order, read in blocks of up to 1024 bytes (a
// missing file adds nothing).
void bike_shape_files_digest(char hex[41]);
