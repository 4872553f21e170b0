// What the menus ask of the program, carried out after the key that asked it.
#pragma once

#include "ui/ui_menu.h"

void program_menu_request(const ui_request &r);
// "Connect": the address goes in front of the server history and becomes the one the network
// step connects to, as with --connect; the menu gives way to the race to come.
void program_connect(const char *address);
// "Disconnect": a connection still making contact is dropped at once, one past that is ended
// with the server.
void program_disconnect(void);
