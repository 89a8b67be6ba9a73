// A private session bus of a test's own (private_bus.h) with the stand-in
// portal of the end-to-end tests (tests/e2e/fake_portal.py) on it: the
// shell's portal clients are tested against values that crossed a bus.
#pragma once

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "private_bus.h"

namespace pellix::testing {

class PortalBus : public ::testing::Test {
protected:
  void SetUp() override {
    address_ = start_private_bus(dir_, bus_daemon_);
    ASSERT_FALSE(address_.empty()) << "dbus-daemon gave no address";
    bus_ = connect();
    ASSERT_NE(bus_, nullptr);
  }

  void TearDown() override {
    release_clients();
    for (GDBusConnection* bus : connections_) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // Let GDBus's worker hand back what the closed connections still held.
    turn_for(std::chrono::milliseconds(20));
  }

  // What the test holds on the bus goes before the connections close.
  virtual void release_clients() {}

  // A new connection to the private bus, closed when the test ends.
  GDBusConnection* connect() {
    GError* error = nullptr;
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return nullptr;
    }
    connections_.push_back(bus);
    return bus;
  }

  // The stand-in portal in `mode` on the private bus, with its other arguments.
  void start_portal(const std::string& mode, std::vector<std::string> args = {}) {
    log_ = dir_.path() / "portal.log";
    std::ofstream(log_).close();
    std::vector<std::string> argv{"/usr/bin/python3", PELLIX_FAKE_PORTAL, log_.string(), mode};
    argv.insert(argv.end(), args.begin(), args.end());
    // The system's Python, which has GLib's bindings.
    fake_.emplace(argv, environment_with("DBUS_SESSION_BUS_ADDRESS", address_), false);
    ASSERT_TRUE(turn_until([this] { return !calls("READY").empty(); })) << "the stand-in portal did not start";
  }

  // The log's entries whose "call" is `name` ("READY" for that line; "" for all).
  std::vector<Json> calls(const std::string& name = "") const {
    std::vector<Json> found;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) {
      Json entry = Json::parse(line, nullptr, false);
      if (entry == Json(name) || (entry.is_object() && (name.empty() || entry.value("call", "") == name)))
        found.push_back(entry);
    }
    return found;
  }

  // Calls the stand-in's test interface (org.pellix.Test at /org/pellix/Test).
  void ask_portal(const char* method, GVariant* parameters) {
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus_, "org.freedesktop.portal.Desktop", "/org/pellix/Test",
                                                   "org.pellix.Test", method, parameters, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    ASSERT_NE(answer, nullptr) << error->message;
    g_variant_unref(answer);
  }

  TempDir dir_;
  std::optional<Child> bus_daemon_;
  std::optional<Child> fake_;
  std::string address_;
  GDBusConnection* bus_ = nullptr;
  std::vector<GDBusConnection*> connections_;
  std::filesystem::path log_;
};

} // namespace pellix::testing
