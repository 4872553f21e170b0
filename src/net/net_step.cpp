// The network step of a tic: connecting, reading the socket, and sending what the connection's
// state asks for. A track load the server asks for stops the step until the program has loaded it.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/zv_message.h"
#include "bike/bike_shape.h"
#include "net/net_client.h"
#include "net/net_socket.h"
#include "platform/platform.h"

void (*net_transmit)(const uint8_t *bytes, int length) = nullptr;

namespace {

double platform_now(void) {
    return platform_seconds(platform_clock());
}

void receive(const uint8_t *bytes, int length) {
    net_client_receive(bytes, length, net_clock());
}

// Connecting: the fixed files, the name, the socket, then the contact packet at once.
void connect_now(void) {
    char target[NET_NAME_MAX + 1];
    snprintf(target, sizeof target, "%s", net_client.target);
    net_client.target[0] = 0;
    char hex[41], stock[41];
    bike_shape_files_digest(hex);
    bike_shape_stock_digest(stock);
    if (strcmp(hex, stock) != 0) {
        zv_message_add("Fixed file mismatch\n");
        return;
    }
    char host[NET_NAME_MAX + 1];
    int port = net_split_address(target, host, sizeof host);
    net_socket_result r = net_socket_open(host, port);
    if (r == NET_SOCKET_NO_ADDRESS) {
        zv_message_add("Can't resolve address\n");
        return;
    }
    if (r != NET_SOCKET_OK) {
        zv_message_add("Can't create socket\n");
        return;
    }
    platform_log("Connecting to %s port %d\n", host, port);
    net_client_open((uint32_t)time(nullptr));
    net_client_send(net_clock());
}

// The rest of the step: the waiting datagrams, then the sending. Both stop at a pending track
// load and are taken up again once it is done.
void go_on(void) {
    if (!net_client.open || net_client.load_pending) return;
    if (!net_client.step_polled) {
        net_socket_poll(receive);
        if (!net_client.open || net_client.load_pending) return;
        net_client.step_polled = 1;
    }
    net_client_send(net_client.step_time);
}

} // namespace

double (*net_clock)(void) = platform_now;

void net_update(void) {
    if (net_client.target[0] && !net_client.open) connect_now();
    if (!net_client.open) return;
    net_client.step_time = net_clock();
    net_client.step_polled = 0;
    go_on();
}

void net_track_loaded(int ok) {
    net_client_track_loaded(ok);
    go_on();
}

void net_disconnect(void) {
    if (!net_client.open) return;
    zv_message_add("Disconnecting\n");
    uint8_t b[NET_DISCONNECT_LEN];
    if (net_transmit) net_transmit(b, net_build_disconnect(b, net_client.slot, net_client.key));
    net_client_close();
    net_socket_close();
}

void net_disconnect_request(void) {
    net_client.target[0] = 0;
    if (!net_client.open) return;
    if (net_client.state == NET_CONTACTING) {
        zv_message_add("Disconnected\n");
        net_client_close();
        net_socket_close();
        return;
    }
    net_client.state = NET_FAILED;
    net_client.last_send = 0;
}
