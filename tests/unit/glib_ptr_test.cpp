// The ownership helpers release what they hold exactly once: a holder moved
// from releases nothing, and a source that has ended is not removed again.
#include "core/glib_ptr.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pellix {
namespace {

// Counts GLib's own complaints ("Source ID n was not found when attempting
// to remove it") while a test runs.
class GLibCriticals {
public:
  // GLib keeps the address of `count_` until the destructor removes the handler, so the object
  // must stay where it was built.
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

TEST(OneShotTimer, RemovesItsSourceWhenStartedAgainOrWhenItGoes) {
  GLibCriticals criticals;
  int ran = 0;
  guint first = 0, second = 0;
  {
    OneShotTimer timer;
    // A minute is far longer than the test, so this source can end only by being removed, which
    // starting the timer again must do.
    timer.start(60000, [&] { ++ran; });
    first = timer.get();
    timer.start_idle([&] { ++ran; });
    second = timer.get();
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, first), nullptr) << "started again, the first source stays";
    EXPECT_NE(g_main_context_find_source_by_id(nullptr, second), nullptr);
  }
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, second), nullptr) << "the holder went, its source stays";
  // Runs whatever is ready without waiting. An idle source left behind would fire here and show in
  // `ran`.
  while (g_main_context_iteration(nullptr, FALSE)) {}
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(criticals.count(), 0);
}

TEST(OneShotTimer, IsClearOnceFiredAndThenLeavesOtherSourcesAlone) {
  GLibCriticals criticals;
  int ran = 0;
  auto timer = std::make_unique<OneShotTimer>();
  timer->start(0, [&] { ++ran; });
  while (ran == 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(*timer);
  int foreign_ran = 0;
  // Stands for a source of other code, added once the timer has fired. A holder that kept its old
  // id would try to remove a source on destruction although it owns none.
  guint foreign = g_timeout_add(60000, [](gpointer n) { ++*static_cast<int*>(n); return G_SOURCE_REMOVE; }, &foreign_ran);
  timer.reset();
  EXPECT_NE(g_main_context_find_source_by_id(nullptr, foreign), nullptr) << "the holder removed a source not its own";
  // Removed before `foreign_ran`, whose address it holds, goes out of scope.
  g_source_remove(foreign);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(criticals.count(), 0) << "the holder removed a source GLib had already ended";
}

TEST(OneShotTimer, IsClearWhenItsSourceIsDestroyedElsewhereAndMayStartAgainFromItsCallback) {
  GLibCriticals criticals;
  OneShotTimer timer;
  timer.start(60000, [] {});
  // Ends the source behind the holder's back. The holder can learn of it only through the destroy
  // notification.
  g_source_destroy(g_main_context_find_source_by_id(nullptr, timer.get()));
  EXPECT_FALSE(timer) << "the destroy-notify did not clear the holder";

  int ran = 0;
  // Runs 1 and 2 start the timer again and run 3 does not. Each restart happens inside the
  // callback of the source it replaces, so the holder must take the new source while the old one
  // is still being dispatched.
  std::function<void()> again = [&] {
    if (++ran < 3) timer.start(0, again);
  };
  timer.start(0, again);
  while (ran < 3) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(timer);
  EXPECT_EQ(criticals.count(), 0);
}

void count_cb(GCancellable*, gpointer count) { ++*static_cast<int*>(count); }

TEST(SignalHandler, DisconnectsOnceWhenItGoesEvenAfterAMove) {
  GLibCriticals criticals;
  auto cancellable = take_ref(g_cancellable_new());
  int heard = 0;
  {
    SignalHandler first(cancellable.get(), g_signal_connect(cancellable.get(), "cancelled", G_CALLBACK(count_cb), &heard));
    SignalHandler second(std::move(first));
    // Assigning over the moved-from holder makes it release what it has. That must be nothing,
    // since `second` now owns the connection.
    first = SignalHandler();
    // Emitted by name instead of by cancelling, because a cancellable that is already cancelled
    // does not emit the signal again and the second check needs it to.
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
  // The list is global because the release functions are template arguments and cannot capture
  // anything, so each test starts by emptying it.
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
  // reset(9) released 7 in the block. At its end the holders go in reverse order of declaration:
  // `on_second` releases 8, then `second` releases 9, and the two moved-from holders add nothing.
  EXPECT_EQ(released, (std::vector<guint>{7, 8, 9}));
}

TEST(ObjectListPtr, ReleasesEveryElementItHolds) {
  int finalized = 0;
  auto count = [](gpointer counter, GObject*) { ++*static_cast<int*>(counter); };
  GList* list = nullptr;
  for (int i = 0; i < 3; ++i) {
    GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    // The callback runs when the object is disposed of, which shows that the list's reference was
    // the last one.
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
