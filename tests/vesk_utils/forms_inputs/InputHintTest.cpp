// Input boxes and balloon hints (Qt offscreen). The hide pause is never waited out at full length:
// the tests run the timer event themselves or shorten the pause.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCommandLinkButton>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QCursor>

#include "QtTestApp.h"
#include "vesk_utils/gui/FormControls.h"
#include "vesk_utils/gui/VeskUtil.h"
#include "vesk_utils/gui/VeskUtilsForm.h"

namespace {

// Drives input boxes and balloon hints as a user would and checks what they leave behind.
// InputCombo and InputEdit return only once their modal box closes, so each of those tests queues
// a WhenModal callback first; the outcome is then read from the return code and the text passed by
// reference. The hint tests mostly share HintTest, which gives a HintHelpers object its helper
// form; a hint's state is read from that form's HintTimer and HintCtl, and HintTimerTimer ends one
// hint before the next. The environment registered here creates the QApplication before the first
// test runs, and no widget can exist without it.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new qttest::QtEnvironment);

using qttest::WhenModal;

// Looks a button up by object name, not by caption: the cancel button is named "Vazgec" but reads
// "Vazgeç". It gives null when no such child exists, and the callers use the result unchecked.
QPushButton* Button(QDialog* d, const char* name) { return d->findChild<QPushButton*>(QString::fromLatin1(name)); }

// ---- input boxes --------------------------------------------------------------------------------

TEST(InputComboTest, OkWithAChoiceGivesTheChoice) {
    vesk::InputDialogs util;
    QString deger = QStringLiteral("eski");
    QStringList seen;
    // The callback captures locals by reference, which holds because InputCombo returns only after
    // the callback has closed the box.
    WhenModal([&](QDialog* d) {
        auto* list = d->findChild<QComboBox*>();
        // The state is recorded before a choice is made, so the index of -1 shows that the old
        // text "eski" preselects nothing.
        seen << d->windowTitle() << QString::number(list->currentIndex()) << QString::number(list->count())
             << QString::number(list->isEditable()) << Button(d, "Tamam")->text() << Button(d, "Vazgec")->text();
        // Index 1 is the second item, so "Depo" must come back in deger.
        list->setCurrentIndex(1);
        Button(d, "Tamam")->click();
    });
    EXPECT_EQ(util.InputCombo(QStringLiteral("Şube"), QStringLiteral("Şubeyi seçin:"), deger, {QStringLiteral("Merkez"), QStringLiteral("Depo")}), 1);
    EXPECT_EQ(deger, QStringLiteral("Depo"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Şube"), QStringLiteral("-1"), QStringLiteral("2"), QStringLiteral("0"),
                                 QStringLiteral("Tamam"), QStringLiteral("Vazgeç")}));
}

TEST(InputComboTest, OkWithNothingChosenGivesAnEmptyText) {
    vesk::InputDialogs util;
    QString deger = QStringLiteral("eski");
    // Nothing is selected, so the index is still -1 when OK is pressed; the old text must then
    // give way to an empty one.
    WhenModal([](QDialog* d) { Button(d, "Tamam")->click(); });
    EXPECT_EQ(util.InputCombo(QStringLiteral("B"), QStringLiteral("Seçin"), deger, {QStringLiteral("x")}), vesk::mrOk);
    EXPECT_TRUE(deger.isEmpty());
}

TEST(InputComboTest, EscCancelButtonAndClosingAllCancelAndClear) {
    vesk::InputDialogs util;
    // The first two ways choose an item before cancelling, so the empty result shows that a choice
    // already made is dropped too.
    const std::function<void(QDialog*)> ways[] = {
        [](QDialog* d) {
            d->findChild<QComboBox*>()->setCurrentIndex(0);
            QTest::keyClick(d, Qt::Key_Escape);
        },
        [](QDialog* d) {
            d->findChild<QComboBox*>()->setCurrentIndex(0);
            Button(d, "Vazgec")->click();
        },
        [](QDialog* d) { d->close(); },
    };
    for (const auto& way : ways) {
        // The old text is set anew in each round; otherwise the text emptied by the first way
        // would let the later ones pass untested.
        QString deger = QStringLiteral("eski");
        WhenModal(way);
        EXPECT_EQ(util.InputCombo(QStringLiteral("B"), QStringLiteral("Seçin"), deger, {QStringLiteral("x")}), vesk::mrCancel);
        EXPECT_TRUE(deger.isEmpty());
    }
}

TEST(InputEditTest, StartsEmptyAndGivesTheTypedText) {
    vesk::InputDialogs util;
    QString deger = QStringLiteral("gizli eski değer");
    // The marker differs from the expected empty text, so the check fails if the callback never
    // reads the editor.
    QString atStart = QStringLiteral("?");
    WhenModal([&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>();
        atStart = edit->text();
        QTest::keyClicks(edit, QStringLiteral("Yeni "));
        edit->insert(QStringLiteral("değer"));  // key clicks take ASCII only
        QTest::keyClick(edit, Qt::Key_Return);  // the default button
    });
    EXPECT_EQ(util.InputEdit(QStringLiteral("Not"), QStringLiteral("Notu yazın:"), deger), vesk::mrOk);
    // Qt treats a null and an empty QString as equal, so either one passes.
    EXPECT_EQ(atStart, QString());
    EXPECT_EQ(deger, QStringLiteral("Yeni değer"));
}

TEST(InputEditTest, OkWithNothingTypedGivesAnEmptyText) {
    vesk::InputDialogs util;
    QString deger = QStringLiteral("eski");
    WhenModal([](QDialog* d) { Button(d, "Tamam")->click(); });
    EXPECT_EQ(util.InputEdit(QStringLiteral("Not"), QStringLiteral("Notu yazın:"), deger), vesk::mrOk);
    EXPECT_TRUE(deger.isEmpty());
}

TEST(InputEditTest, EscCancelsAndClears) {
    vesk::InputDialogs util;
    QString deger = QStringLiteral("eski");
    WhenModal([](QDialog* d) {
        // Text is typed before Esc, so the empty result shows that the typed text is dropped as
        // well as the old one.
        QTest::keyClicks(d->findChild<QLineEdit*>(), QStringLiteral("yazilan"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(util.InputEdit(QStringLiteral("Not"), QStringLiteral("Notu yazın:"), deger), vesk::mrCancel);
    EXPECT_TRUE(deger.isEmpty());
}

// Both buttons sit inside the box, below the editor, for short and long prompts.
TEST(InputBoxLayoutTest, ButtonsStayInsideTheBox) {
    vesk::InputDialogs util;
    // The last prompt is 22 characters repeated 12 times, 264 in all, and must still fit within
    // the editor's width.
    const QString prompts[] = {QStringLiteral("?"), QStringLiteral("Kısa soru:"),
                               QString(QStringLiteral("Çok uzun bir açıklama ")).repeated(12)};
    for (const QString& prompt : prompts) {
        for (bool combo : {true, false}) {
            QString deger;
            // Deviations are gathered as text, so one run reports them all together with the
            // prompt length and the kind of box.
            QStringList problems;
            WhenModal([&](QDialog* d) {
                // The cast gives both branches one type; QComboBox* and QLineEdit* do not convert
                // to each other.
                QWidget* editor = combo ? static_cast<QWidget*>(d->findChild<QComboBox*>()) : d->findChild<QLineEdit*>();
                auto* label = d->findChild<QLabel*>();
                for (QPushButton* b : {Button(d, "Tamam"), Button(d, "Vazgec")}) {
                    if (b->x() < 0 || b->x() + b->width() > d->width()) problems << b->text() + " outside horizontally";
                    // This gap is in pixels and does not grow with the font, unlike the sizes in
                    // dialog units below. The y values can be compared directly only while the
                    // widgets share one parent.
                    if (b->y() != editor->y() + editor->height() + 15) problems << b->text() + " not 15 px below the editor";
                    if (b->y() + b->height() > d->height()) problems << b->text() + " below the box";
                }
                if (Button(d, "Tamam")->geometry().intersects(Button(d, "Vazgec")->geometry())) problems << "buttons overlap";
                if (editor->y() != label->y() + label->height() + 5) problems << "editor not 5 px below the prompt";
                if (d->height() != Button(d, "Vazgec")->y() + Button(d, "Vazgec")->height() + 13) problems << "box height";
                if (label->width() > editor->width()) problems << "prompt wider than 224 units";
                // Dialog units of the box's font.
                const QFontMetrics fm(d->font());
                // The average width of the 52 letters, rounded down: a total of 370 pixels gives
                // 7.
                const int cx = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
                const int cy = fm.height();
                // A horizontal unit is a quarter of cx and a vertical one an eighth of cy. With cx
                // = 7 the box is 240 * 7 / 4 = 420 pixels wide.
                if (d->width() != vesk::MulDiv(240, cx, 4)) problems << "box width is not 240 units";
                if (label->pos() != QPoint(vesk::MulDiv(8, cx, 4), vesk::MulDiv(8, cy, 8))) problems << "prompt not at (8, 8) units";
                if (editor->x() != label->x() || editor->width() != vesk::MulDiv(224, cx, 4)) problems << "editor not 224 units wide under the prompt";
                for (QPushButton* b : {Button(d, "Tamam"), Button(d, "Vazgec")}) {
                    // With cy = 15 this is 14 * 15 / 8 = 26.25, so 26 pixels.
                    if (b->height() != vesk::MulDiv(14, cy, 8)) problems << b->text() + " not 14 units high";
                    if (combo && b->width() != vesk::MulDiv(50, cx, 4)) problems << b->text() + " not 50 units wide";
                }
                // With cx = 7 the editor is 392 pixels wide and 50 units are 87.5, rounded to 88.
                // Tamam then starts at 392 - 176 - 14 = 202 and Vazgec at 392 - 88 = 304, which
                // leaves 14 pixels between two buttons of that width.
                if (!combo && (Button(d, "Tamam")->x() != editor->width() - 2 * vesk::MulDiv(50, cx, 4) - 14 ||
                               Button(d, "Vazgec")->x() != editor->width() - vesk::MulDiv(50, cx, 4)))
                    problems << "edit box buttons not at their places";
                // Closes the box after the measuring; without it the call that opened the box
                // would not return.
                Button(d, "Vazgec")->click();
            });
            if (combo) util.InputCombo(QStringLiteral("B"), prompt, deger, {QStringLiteral("x")});
            else util.InputEdit(QStringLiteral("B"), prompt, deger);
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QStringLiteral("; ")).toStdString() << " for prompt of "
                                            << prompt.size() << " characters, combo " << combo;
        }
    }
}

TEST(InputBoxLayoutTest, MulDivRoundsHalfAwayFromZero) {
    EXPECT_EQ(vesk::MulDiv(240, 7, 4), 420);
    // 2.5 goes to 3 and, in the next line, -2.5 to -3: a half moves away from zero on both sides.
    EXPECT_EQ(vesk::MulDiv(5, 1, 2), 3);
    EXPECT_EQ(vesk::MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(vesk::MulDiv(14, 15, 8), 26);
    // A zero divisor gives -1 instead of a division error.
    EXPECT_EQ(vesk::MulDiv(1, 1, 0), -1);
}

// ---- hints --------------------------------------------------------------------------------------

class HintTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(600, 400);
        // Away from the screen's corner, window and global coordinates differ, so a hint point
        // left in window coordinates does not match.
        window.move(100, 50);
        helper = std::make_unique<vesk::TfVeskUtils>();
        // The fixture owns the form and util only refers to it. The reference turns null when the
        // form is destroyed, as the first test checks.
        util.fVeskUtils = helper.get();
        window.show();
    }
    void TearDown() override { helper.reset(); }
    // Dereferences the pointer, so it must not be called once helper has been reset.
    vesk::TfVeskUtils& Form() { return *util.fVeskUtils; }
    // Idle and Showing are not opposites: a controller left behind with a stopped timer is
    // neither, so tests of both states catch a half-finished cleanup.
    bool Idle() { return !Form().HintTimer->isActive() && !Form().HintCtl; }
    bool Showing() { return Form().HintTimer->isActive() && Form().HintCtl && Form().HintCtl->Showing(); }

    // Parent of the widgets the tests create with new, so it deletes them and the tests do not.
    QWidget window;
    std::unique_ptr<vesk::TfVeskUtils> helper;
    vesk::HintHelpers util;
};

TEST_F(HintTest, TheHelperFormIsAsDesigned) {
    EXPECT_EQ(util.fVeskUtils, helper.get());
    EXPECT_EQ(Form().windowTitle(), QStringLiteral("VeskUtils"));
    EXPECT_EQ(Form().size(), QSize(446, 201));
    EXPECT_EQ(Form().font().family(), QStringLiteral("Tahoma"));
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Form().HintTimer->objectName(), QStringLiteral("HintTimer"));
    // The designed interval; showing a hint replaces it with the hide pause, 2500 by default.
    EXPECT_EQ(Form().HintTimer->interval(), 1800);
    EXPECT_TRUE(Idle());
    helper.reset();
    EXPECT_EQ(util.fVeskUtils, nullptr);
}

TEST_F(HintTest, EditorHintShowsForTheHidePauseAndTheTimerEventEndsIt) {
    auto* edit = new QLineEdit(&window);
    edit->setGeometry(30, 40, 150, 24);
    edit->show();
    util.VeskHint(edit, -1, QStringLiteral("Bu alan boş bırakılamaz"));
    ASSERT_TRUE(Showing());
    EXPECT_EQ(Form().HintTimer->interval(), 2500);
    // This reference is good only until HintTimerTimer below, which releases the controller.
    const vesk::TVeskHintController& c = *Form().HintCtl;
    EXPECT_EQ(c.HideHintPause, 2500);
    EXPECT_FALSE(c.Standard);
    EXPECT_EQ(c.CallOutPosition, vesk::cpTopLeft);
    EXPECT_TRUE(c.Caption.isEmpty());
    EXPECT_EQ(c.MaxWidth, 0);
    EXPECT_FALSE(c.Global);
    EXPECT_EQ(Form().GlobalHintController(), nullptr);
    EXPECT_EQ(c.HintText(), QStringLiteral("Bu alan boş bırakılamaz"));
    const QPoint origin = edit->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(c.HintPoint(), QPoint(origin.x() + 30 + 95, origin.y() + 40 + 24 - 12));
    ASSERT_NE(c.Balloon(), nullptr);
    EXPECT_TRUE(c.Balloon()->isVisible());
    EXPECT_EQ(c.Balloon()->Text(), QStringLiteral("Bu alan boş bırakılamaz"));
    // The balloon is placed so that its tip, not its corner, lands on the hint point.
    EXPECT_EQ(c.Balloon()->pos() + vesk::TVeskBalloon::TipOffset(), c.HintPoint());

    // Stands in for the timer running out; it must both stop the timer and drop the controller.
    Form().HintTimerTimer();
    EXPECT_TRUE(Idle());
}

TEST_F(HintTest, ASecondVeskHintWhileShowingIsIgnored) {
    auto* first = new QPushButton(QStringLiteral("Kaydet"), &window);
    first->setGeometry(10, 10, 80, 30);
    auto* second = new QLineEdit(&window);
    window.show();
    util.VeskHint(first, -1, QStringLiteral("birinci"));
    ASSERT_TRUE(Showing());
    // The address is kept to show that the second call leaves the same controller in place, not an
    // equal new one.
    const vesk::TVeskHintController* controller = Form().HintCtl.get();
    const QPoint point = controller->HintPoint();
    util.VeskHint(second, -1, QStringLiteral("ikinci"));
    EXPECT_EQ(Form().HintCtl.get(), controller);
    EXPECT_EQ(Form().HintCtl->HintText(), QStringLiteral("birinci"));
    EXPECT_EQ(Form().HintCtl->HintPoint(), point);
    EXPECT_EQ(Form().HintCtl->ShowCount(), 1);
    // Once the first one is gone, a new hint shows.
    Form().HintTimerTimer();
    util.VeskHint(second, -1, QStringLiteral("ikinci"));
    ASSERT_TRUE(Showing());
    EXPECT_EQ(Form().HintCtl->HintText(), QStringLiteral("ikinci"));
}

TEST_F(HintTest, VGridHintReplacesTheShownHintAtOnce) {
    auto* edit = new QLineEdit(&window);
    QStandardItemModel model(4, 3);
    auto* grid = new QTableView(&window);
    grid->setModel(&model);
    grid->setGeometry(0, 100, 400, 250);
    window.show();
    util.VeskHint(edit, -1, QStringLiteral("eski"));
    ASSERT_TRUE(Showing());
    const QWidget* oldBalloon = Form().HintCtl->Balloon();
    ASSERT_NE(oldBalloon, nullptr);

    // With -1 as the last number, the first one gives the row: (2, 0, -1) makes row 2, column 0
    // current.
    util.VeskHintVGrid(grid, 2, 0, -1, QStringLiteral("yeni"));
    ASSERT_TRUE(Showing());
    EXPECT_EQ(Form().HintCtl->HintText(), QStringLiteral("yeni"));
    EXPECT_EQ(Form().HintCtl->ShowCount(), 1);  // a fresh controller
    EXPECT_EQ(grid->currentIndex(), model.index(2, 0));
    const QRect cell = grid->visualRect(model.index(2, 0));
    // visualRect is in viewport coordinates, so the point 10 right of and 8 below the cell's
    // corner is mapped through the viewport, not the grid, whose origin can differ because of the
    // headers.
    EXPECT_EQ(Form().HintCtl->HintPoint(), grid->viewport()->mapToGlobal(cell.topLeft() + QPoint(10, 8)));

    // Another cell of a row: row grCol, cell rCol.
    util.VeskHintVGrid(grid, 0, 3, 2, QStringLiteral("hücre"));
    // Here the last number is not negative, so (0, 3, 2) selects row 3, column 2.
    EXPECT_EQ(grid->currentIndex(), model.index(3, 2));
    const QRect cell2 = grid->visualRect(model.index(3, 2));
    EXPECT_EQ(Form().HintCtl->HintPoint(), grid->viewport()->mapToGlobal(cell2.topLeft() + QPoint(10, 8)));
    Form().HintTimerTimer();
    EXPECT_TRUE(Idle());
}

TEST_F(HintTest, TheHintGoesByItselfAfterThePause) {
    // Must be set before the hint is shown, because the timer takes its interval at that moment.
    util.HintHidePause = 30;
    auto* edit = new QLineEdit(&window);
    window.show();
    util.VeskHint(edit, -1, QStringLiteral("kısa"));
    ASSERT_TRUE(Showing());
    EXPECT_EQ(Form().HintTimer->interval(), 30);
    // Runs the event loop so the timer can fire. It returns as soon as the state is idle; the 10
    // seconds are only an upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Idle(); }, 10000));
    EXPECT_TRUE(Idle());
}

TEST_F(HintTest, GridHintPointsAtTheMiddleOfTheCurrentCell) {
    QStandardItemModel model(5, 4);
    auto* grid = new QTableView(&window);
    grid->setModel(&model);
    grid->setGeometry(10, 10, 500, 300);
    window.show();
    grid->setCurrentIndex(model.index(1, 0));
    // Only a column is passed; the row stays that of the current cell, so (1, 0) becomes (1, 2).
    util.VeskHint(grid, 2, QStringLiteral("hücre"));
    ASSERT_TRUE(Showing());
    EXPECT_EQ(grid->currentIndex(), model.index(1, 2));  // the column became current
    const QRect r = grid->visualRect(model.index(1, 2));
    const QPoint o = grid->viewport()->mapToGlobal(QPoint(0, 0));
    // Halves are rounded down before use, so odd sizes differ by axis: a cell 101 wide and 25 high
    // gives left + 50 and top + 25 - 12 = top + 13.
    EXPECT_EQ(Form().HintCtl->HintPoint(), QPoint(o.x() + r.left() + r.width() / 2, o.y() + r.top() + r.height() - r.height() / 2));
    EXPECT_EQ(Form().HintCtl->ShowCount(), 1);
    Form().HintTimerTimer();

    // Without a current cell the rectangle is the empty one at -1.
    grid->setCurrentIndex(QModelIndex());
    util.VeskHint(grid, 1, QStringLiteral("boş"));
    // With left and top at -1 and no size, the same formula gives -1 + 0 on both axes.
    EXPECT_EQ(Form().HintCtl->HintPoint(), QPoint(o.x() - 1, o.y() - 1));
    Form().HintTimerTimer();

    // A bound grid view passes both grid tests: the hint is shown twice, the last one stays.
    auto* bound = new vesk::TDBGridView(&window);
    bound->setModel(&model);
    bound->setCurrentIndex(model.index(0, 0));
    window.show();
    util.VeskHint(bound, 1, QStringLiteral("iki kez"));
    EXPECT_EQ(Form().HintCtl->ShowCount(), 2);
    EXPECT_TRUE(Showing());
}

TEST_F(HintTest, ButtonsAndTheNavigationBarHaveTheirPoints) {
    auto* tool = new QToolButton(&window);
    tool->setGeometry(200, 20, 40, 30);
    auto* frame = new QFrame(&window);
    frame->setGeometry(50, 200, 300, 100);
    auto* glyph = new QCommandLinkButton(QStringLiteral("Aç"), frame);
    glyph->setGeometry(20, 10, 120, 50);
    window.show();

    util.VeskHint(tool, -1, QStringLiteral("araç"));
    const QPoint to = tool->mapToGlobal(QPoint(0, 0));
    // The button is 30 high, so 30 - 15 puts the point at half its height.
    EXPECT_EQ(Form().HintCtl->HintPoint(), QPoint(to.x() + 10, to.y() + 30 - 15));
    Form().HintTimerTimer();

    // A glyph button is a push button too: shown twice, the frame rule last.
    util.VeskHint(glyph, -1, QStringLiteral("simge"));
    EXPECT_EQ(Form().HintCtl->ShowCount(), 2);
    // (20, 10) is the button's place in the frame, so this is its own global corner. Half of 120
    // by 50 then leads to its middle, 60 right and 25 down.
    const QPoint fo = frame->mapToGlobal(QPoint(20, 10));
    EXPECT_EQ(Form().HintCtl->HintPoint(), QPoint(fo.x() + 60, fo.y() + 50 - 25));
    Form().HintTimerTimer();

    auto* bar = new QToolBox(&window);
    util.VeskHint(bar, -1, QStringLiteral("menü"));
    // The bar has no point of its own and takes the mouse position, so the pointer must not move
    // between the hint and this check.
    EXPECT_EQ(Form().HintCtl->HintPoint(), QCursor::pos());
    Form().HintTimerTimer();
}

TEST_F(HintTest, AnObjectWithNothingToPointAtLeavesTheStateIdle) {
    auto* label = new QLabel(QStringLiteral("etiket"), &window);
    util.VeskHint(label, -1, QStringLiteral("yok"));
    // A controller left behind here would make the next VeskHint count as a second one and be
    // ignored.
    EXPECT_TRUE(Idle());
    util.VeskHint(nullptr, -1, QStringLiteral("yok"));
    EXPECT_TRUE(Idle());
}

TEST(HintFormTest, HintMethodsMakeTheHelperFormWhenThereIsNone) {
    // Held by pointer so that the test can destroy the window before util goes out of scope.
    auto window = std::make_unique<QWidget>();
    auto* edit = new QLineEdit(window.get());
    window->show();
    vesk::TVeskUtil util(u"/opt/app/prog");
    ASSERT_EQ(util.fVeskUtils, nullptr);
    util.VeskHint(edit, -1, QStringLiteral("yardımcı"));
    ASSERT_NE(util.fVeskUtils, nullptr);
    EXPECT_TRUE(util.fVeskUtils->HintShowing());
    // The new form becomes a child of the editor's window, which decides how long it lives.
    EXPECT_EQ(util.fVeskUtils->parent(), window.get());
    // A second utility object keeps its own: nothing is shared through the library.
    vesk::TVeskUtil other(u"/opt/app/prog");
    EXPECT_EQ(other.fVeskUtils, nullptr);
    window.reset();  // the helper form goes with the window it belongs to
    // The pointer is null again and does not dangle, which is the same state as before the first
    // hint.
    EXPECT_EQ(util.fVeskUtils, nullptr);
}

}  // namespace
