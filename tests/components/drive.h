// Helpers that drive windows as a user would: keys go to the widget that has the keyboard focus,
// and modal windows are answered from a callback queued before they open.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

namespace tamwick::drive {

// Sends a key press and release to the focused widget, as the keyboard would.
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget has the keyboard focus";
  QTest::keyClick(target, key, modifiers);
}

// Runs `answer` inside the event loop of the next modal window, once that window is active.
// Should the answer leave the window open, the window is closed after a while so that a failing
// test ends instead of hanging.
inline void WhenModal(std::function<void(QWidget&)> answer) {
  QTimer::singleShot(0, qApp, [answer = std::move(answer)] {
    QWidget* modal = nullptr;
    const bool up = QTest::qWaitFor([&] { return (modal = QApplication::activeModalWidget()); });
    ASSERT_TRUE(up) << "no modal window opened";
    QTimer::singleShot(20000, qApp, [watched = QPointer<QWidget>(modal)] {
      if (watched && watched->isVisible() && QApplication::activeModalWidget() == watched) {
        ADD_FAILURE() << "the modal window was still open; closing it";
        watched->close();
      }
    });
    EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
    answer(*modal);
  });
}

}  // namespace tamwick::drive
