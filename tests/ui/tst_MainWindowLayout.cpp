// The Qt main window, as ui/Unit1.ui lays it out, against the layout table that the Win32 window
// is built from: each control's parent, kind, text, place, font, state and colour, and the tab
// order. A change made on one side only fails here, naming the control and what differs.
#include "pages/MainWindowLayout.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/PageText.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QXmlStreamReader>
#include <cmath>

using namespace fendrel::test;
namespace pages = fendrel::pages;
using fendrel::ui::FromUtf8;

namespace {

// What differs between a control and its row, one line per field; empty when nothing does.
class Differences {
public:
    template <typename Value> void Compare(const char* field, const Value& shown, const Value& laidOut) {
        if (!(shown == laidOut)) {
            lines_ << QStringLiteral("%1 is %2, the layout table says %3")
                          .arg(QLatin1String(field), Described(shown), Described(laidOut));
        }
    }
    void Note(const QString& line) { lines_ << line; }
    QString Text(const QString& control) const {
        return control + QStringLiteral(": ") + lines_.join(QStringLiteral("; "));
    }
    bool IsEmpty() const { return lines_.isEmpty(); }

private:
    static QString Described(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
    static QString Described(bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); }
    static QString Described(int value) { return QString::number(value); }
    static QString Described(const QRect& place) {
        return QStringLiteral("%1, %2, %3 x %4")
            .arg(place.x())
            .arg(place.y())
            .arg(place.width())
            .arg(place.height());
    }
    static QString Described(const QPoint& place) {
        return QStringLiteral("%1, %2").arg(place.x()).arg(place.y());
    }
    static QString Described(const QColor& colour) { return colour.name(); }

    QStringList lines_;
};

// The kind of control that a widget is, in the table's terms; nothing when it is none of them.
std::optional<pages::ControlKind> KindOf(const QWidget& widget) {
    using pages::ControlKind;
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        return button->isDefault() ? ControlKind::DefaultButton : ControlKind::Button;
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        return field->isReadOnly() ? ControlKind::ReadOnlyEdit : ControlKind::Edit;
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return memo->isReadOnly() ? std::optional(ControlKind::Memo) : std::nullopt;
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->hasScaledContents() ? ControlKind::Picture : ControlKind::Label;
    }
    if (qobject_cast<const QCheckBox*>(&widget) != nullptr) {
        return ControlKind::CheckBox;
    }
    if (qobject_cast<const QSpinBox*>(&widget) != nullptr) {
        return ControlKind::SpinBox;
    }
    if (qobject_cast<const QGroupBox*>(&widget) != nullptr) {
        return ControlKind::GroupBox;
    }
    if (qobject_cast<const QProgressBar*>(&widget) != nullptr) {
        return ControlKind::ProgressBar;
    }
    if (const auto* frame = qobject_cast<const QFrame*>(&widget)) {
        if (frame->frameShape() == QFrame::HLine) {
            return ControlKind::LineBevel;
        }
        if (frame->frameShape() == QFrame::NoFrame) {
            return ControlKind::Panel;
        }
    }
    return std::nullopt;
}

QString KindName(std::optional<pages::ControlKind> kind) {
    static const char* const names[] = {
        "panel",  "picture",        "line bevel", "label",    "edit field", "read-only edit field", "memo",
        "button", "default button", "check box",  "spin box", "group box",  "progress bar"};
    return kind ? QLatin1String(names[static_cast<int>(*kind)])
                : QStringLiteral("no control of the table's kinds");
}

// A control's own text: a caption, a title, or what a field holds. Spin boxes and bars show
// numbers the pages set, not a text of their layout.
std::optional<QString> TextOf(const QWidget& widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        return button->text();
    }
    if (const auto* field = qobject_cast<const QLineEdit*>(&widget)) {
        return field->text();
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(&widget)) {
        return memo->toPlainText();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        return group->title();
    }
    return std::nullopt;
}

// Fonts are sized in points on Qt's side, in pixels at 96 dots per inch in the table.
int PointSize(int pixels) {
    return static_cast<int>(std::lround(pixels * 72.0 / 96.0));
}

// The names of the widgets that ui/Unit1.ui lays out, the window itself left out.
QStringList WidgetsOfTheForm() {
    QFile form(QStringLiteral(FENDREL_SOURCE_DIR "/ui/Unit1.ui"));
    if (!form.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(form.fileName()));
    }
    QXmlStreamReader reader(&form);
    QStringList names;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("widget")) {
            names << reader.attributes().value(QLatin1String("name")).toString();
        }
    }
    names.removeAll(QStringLiteral("TForm1"));
    return names;
}

bool TakesFocus(const pages::LayoutRow& row) {
    using pages::ControlKind;
    switch (row.kind) {
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit:
    case ControlKind::Memo:
    case ControlKind::Button:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::SpinBox:
        return (row.laidOut & pages::Hidden) == 0;
    default:
        return false;
    }
}

} // namespace

class tst_MainWindowLayout : public QObject {
    Q_OBJECT

private slots:
    // The window as it first shows: nothing chosen or typed yet.
    void initTestCase() {
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
    }

    void eachControlIsAsTheTableLaysItOut_data() {
        QTest::addColumn<int>("row");
        for (std::size_t row = 0; row < pages::kMainWindowLayout.size(); ++row) {
            QTest::newRow(std::string(pages::kMainWindowLayout[row].name).c_str()) << static_cast<int>(row);
        }
    }
    void eachControlIsAsTheTableLaysItOut() {
        QFETCH(int, row);
        const pages::LayoutRow& laidOut = pages::kMainWindowLayout[static_cast<std::size_t>(row)];
        const QString name = FromUtf8(laidOut.name);
        auto* widget = Form1->findChild<QWidget*>(name);
        QVERIFY2(widget != nullptr, qPrintable(name + QStringLiteral(": no widget of that name in ui/Unit1.ui")));

        Differences differences;
        differences.Compare("the parent", widget->parentWidget()->objectName(),
                            laidOut.parent.empty() ? QStringLiteral("TForm1") : FromUtf8(laidOut.parent));
        differences.Compare("the kind", KindName(KindOf(*widget)), KindName(laidOut.kind));
        if (const std::optional<QString> text = TextOf(*widget)) {
            differences.Compare("the text", *text, FromUtf8(laidOut.text));
        }
        const pages::Place place = pages::DrawnPlace(laidOut);
        if (laidOut.kind == pages::ControlKind::Label && place.width == 0) {
            // Sized to its text: its place, and room for all of its text.
            differences.Compare("the place", widget->pos(), QPoint(place.left, place.top));
            if (widget->width() < widget->sizeHint().width()) {
                differences.Note(QStringLiteral("its text does not fit: %1 wide for %2")
                                     .arg(widget->width())
                                     .arg(widget->sizeHint().width()));
            }
        } else {
            differences.Compare("the place", widget->geometry(),
                                QRect(place.left, place.top, place.width, place.height));
        }
        const QFont font = widget->font();
        differences.Compare("the font", font.family(), FromUtf8(laidOut.font.face));
        differences.Compare("the font's size in points", font.pointSize(), PointSize(laidOut.font.height));
        differences.Compare("bold", font.bold(), laidOut.font.bold);
        differences.Compare("italic", font.italic(), laidOut.font.italic);
        differences.Compare("hidden", widget->isHidden(), (laidOut.laidOut & pages::Hidden) != 0);
        differences.Compare("disabled in its own right", widget->testAttribute(Qt::WA_ForceDisabled),
                            (laidOut.laidOut & pages::Disabled) != 0);
        if (!(laidOut.colour == pages::kBlackText)) {
            widget->ensurePolished();
            differences.Compare("the text's colour", widget->palette().color(widget->foregroundRole()),
                                fendrel::ui::ToColour(laidOut.colour));
        }
        QVERIFY2(differences.IsEmpty(), qPrintable(differences.Text(name)));
    }

    // A control added to the form and not to the table (or kept in the table once gone from the
    // form) would be built by one window only.
    void theFormAndTheTableNameTheSameControls() {
        const QStringList form = WidgetsOfTheForm();
        QStringList table;
        for (const pages::LayoutRow& row : pages::kMainWindowLayout) {
            table << FromUtf8(row.name);
        }
        for (const QString& name : form) {
            QVERIFY2(table.contains(name),
                     qPrintable(name + QStringLiteral(": in ui/Unit1.ui, not in the layout table")));
        }
        for (const QString& name : table) {
            QVERIFY2(form.contains(name),
                     qPrintable(name + QStringLiteral(": in the layout table, not in ui/Unit1.ui")));
        }
        QCOMPARE(form.size(), table.size());
    }

    // Tab goes through the controls in the table's order, which is the order the Win32 window
    // creates them in.
    void tabFollowsTheTablesOrder() {
        QStringList laidOut;
        for (const pages::LayoutRow& row : pages::kMainWindowLayout) {
            if (TakesFocus(row)) {
                laidOut << FromUtf8(row.name);
            }
        }
        const QSet<QString> focusable(laidOut.begin(), laidOut.end());
        auto* first = Find<QWidget>(Form1, laidOut.front().toLatin1().constData());
        QStringList chain{first->objectName()};
        for (QWidget* next = first->nextInFocusChain(); next != first; next = next->nextInFocusChain()) {
            if (focusable.contains(next->objectName()) && !chain.contains(next->objectName())) {
                chain << next->objectName();
            }
        }
        QCOMPARE(chain, laidOut);
    }
};

FENDREL_WINDOW_TEST_MAIN(tst_MainWindowLayout)

#include "tst_MainWindowLayout.moc"
