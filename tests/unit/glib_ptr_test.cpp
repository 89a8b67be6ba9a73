// The ownership helpers release what they hold exactly once: a holder moved
// from releases nothing, and a source that ended itself is not removed again.
#include "core/glib_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace pellix {
namespace {

// Counts GLib's own complaints ("Source ID n was not found when attempting
// to remove it") while a test runs.
class GLibCriticals {
public:
  GLibCriticals() {
    handler_ = g_log_set_handler("GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), count_cb,
                                 &count_);
  }
  ~GLibCriticals() { g_log_remove_handler("GLib", handler_); }
  int count() const { return count_; }

private:
  static void count_cb(const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }
  guint handler_ = 0;
  int count_ = 0;
};

struct Timer {
  int ran = 0;
  int destroyed = 0;
  SourceId* holder = nullptr;  // told when the source ends itself

  guint add() { return g_timeout_add_full(G_PRIORITY_DEFAULT, 0, run_cb, this, destroyed_cb); }
  static gboolean run_cb(gpointer self) {
    auto* timer = static_cast<Timer*>(self);
    ++timer->ran;
    if (timer->holder) timer->holder->fired();
    return G_SOURCE_REMOVE;
  }
  static void destroyed_cb(gpointer self) { ++static_cast<Timer*>(self)->destroyed; }
};

TEST(SourceId, RemovesItsSourceOnceWhenItGoesEvenAfterAMove) {
  GLibCriticals criticals;
  Timer timer;
  {
    SourceId first(timer.add());
    SourceId second(std::move(first));
    SourceId third;
    third = std::move(second);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(timer.destroyed, 0) << "a holder moved from removed the source";
  }
  EXPECT_EQ(timer.destroyed, 1);
  while (g_main_context_iteration(nullptr, FALSE)) {}
  EXPECT_EQ(timer.ran, 0);
  EXPECT_EQ(criticals.count(), 0);
}

TEST(SourceId, GivenAnotherSourceRemovesTheOneItHeld) {
  GLibCriticals criticals;
  Timer old_timer, new_timer;
  SourceId held(old_timer.add());
  held.reset(new_timer.add());
  EXPECT_EQ(old_timer.destroyed, 1);
  EXPECT_EQ(new_timer.destroyed, 0);
  held = SourceId();
  EXPECT_EQ(new_timer.destroyed, 1);
  EXPECT_EQ(criticals.count(), 0);
}

TEST(SourceId, ASourceThatEndedItselfIsNotRemovedAgain) {
  GLibCriticals criticals;
  Timer timer;
  {
    SourceId held(timer.add());
    timer.holder = &held;
    while (timer.ran == 0) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(timer.destroyed, 1);
    EXPECT_FALSE(held);
  }
  EXPECT_EQ(criticals.count(), 0) << "the holder removed a source GLib had already ended";
}

void count_cb(GCancellable*, gpointer count) { ++*static_cast<int*>(count); }

TEST(SignalHandler, DisconnectsOnceWhenItGoesEvenAfterAMove) {
  GLibCriticals criticals;
  auto cancellable = take_ref(g_cancellable_new());
  int heard = 0;
  {
    SignalHandler first(cancellable.get(), g_signal_connect(cancellable.get(), "cancelled", G_CALLBACK(count_cb), &heard));
    SignalHandler second(std::move(first));
    first = SignalHandler();
    g_signal_emit_by_name(cancellable.get(), "cancelled");
    EXPECT_EQ(heard, 1) << "a handler moved from disconnected the signal";
  }
  g_signal_emit_by_name(cancellable.get(), "cancelled");
  EXPECT_EQ(heard, 1) << "the handler outlived its holder";
  EXPECT_EQ(criticals.count(), 0) << "a handler was disconnected twice";
}

// Stand-ins for g_bus_unwatch_name and g_dbus_connection_signal_unsubscribe.
std::vector<guint> released;
void release_id(guint id) { released.push_back(id); }
void release_id_on(GObject*, guint id) { released.push_back(id); }

TEST(Id, ReleasesItsIdOnceWhenItGoesEvenAfterAMove) {
  auto object = take_ref(G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr)));
  released.clear();
  {
    Id<release_id> first(7);
    Id<release_id> second(std::move(first));
    IdOn<GObject, release_id_on> on_first(object.get(), 8);
    IdOn<GObject, release_id_on> on_second;
    on_second = std::move(on_first);
    EXPECT_TRUE(released.empty()) << "a holder moved from released its id";
    second.reset(9);
    EXPECT_EQ(released, std::vector<guint>{7});
  }
  EXPECT_EQ(released, (std::vector<guint>{7, 8, 9}));
}

TEST(ObjectListPtr, ReleasesEveryElementItHolds) {
  int finalized = 0;
  auto count = [](gpointer counter, GObject*) { ++*static_cast<int*>(counter); };
  GList* list = nullptr;
  for (int i = 0; i < 3; ++i) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_weak_ref(object, count, &finalized);
    list = g_list_prepend(list, object);
  }
  ObjectListPtr held(list);
  EXPECT_EQ(finalized, 0);
  held.reset();
  EXPECT_EQ(finalized, 3);
}

} // namespace
} // namespace pellix
