// The photo picker window over a real folder of photos, opened the way a page opens it.
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <filesystem>

#include "core/automation/io.h"
#include "core/window_names.h"
#include "desktop/agent.h"
#include "desktop/photo_cell.h"
#include "desktop/photo_picker_view.h"
#include "desktop/thumbnail_cache.h"
#include "tests/core/media/jpeg_maker.h"
#include "tests/desktop/modal_answerer.h"
#include "tests/desktop/screenshot.h"
#include "tests/support/fake_env.h"
#include "tests/support/temp_dir.h"

using brisken::kImagePicker;
using brisken::ListKind;
using brisken::desktop::Agent;
using brisken::desktop::PhotoCell;
using brisken::desktop::PhotoPickerView;
using brisken::desktop::ThumbnailCache;
using brisken::testing::AnswerNextModal;
using brisken::testing::CheckWindowAsShown;
using brisken::testing::ClickButtonNamed;
using brisken::testing::DecodeJpeg;
using brisken::testing::FakeEnv;
using brisken::testing::JpegPlan;
using brisken::testing::MakeJpeg;
using brisken::testing::TempDir;

namespace {

// Photo n (1-based) is one flat colour of its own, so that a cell shows which photo it holds.
QColor ColourOf(int n) { return QColor(20 * n, 250 - 20 * n, 60 + 10 * n); }

// Writes a JPEG filled with the colour of photo n, creating missing folders on the way. The
// default 1600 by 1200 is landscape, 4:3; tests pass other sizes for portrait photos.
void MakePhoto(const std::string& path, int n, int width = 1600, int height = 1200) {
  JpegPlan plan;
  plan.width = width;
  plan.height = height;
  plan.flat = true;
  const QColor c = ColourOf(n);
  plan.colour[0] = static_cast<unsigned char>(c.red());
  plan.colour[1] = static_cast<unsigned char>(c.green());
  plan.colour[2] = static_cast<unsigned char>(c.blue());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  MakeJpeg(path, plan);
}

// The colour in the middle of what the cell shows.
QColor ShownColour(PhotoCell* cell) {
  const QImage shot = cell->grab().toImage();
  // Sampled a third of the way in from the left and the top, in pixels of the grabbed image, so
  // the display scale does not matter.
  return shot.pixelColor(shot.width() / 3, shot.height() / 3);
}

// JPEG coding and scaling shift colours slightly, so each channel may be off by up to 7.
// Neighbouring photos stay distinct: photo 1 is (20, 230, 70) and photo 2 is (40, 210, 80).
bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8;
}

}  // namespace

// Each test gets its own temporary folder, environment and agent. The helpers look the picker up
// by window name and its controls by object name, so apart from Picker itself they may be called
// only while the picker is open.
class PhotoPickerTest : public QObject {
  Q_OBJECT

 private:
  TempDir* dir_ = nullptr;
  FakeEnv* env_ = nullptr;
  Agent* agent_ = nullptr;

  // Without a name this is the photo folder itself; with "a.jpg" it is photos/a.jpg below the
  // temporary folder.
  std::string Photos(const std::string& name = "") const {
    return dir_->Sub(name.empty() ? "photos" : "photos/" + name);
  }
  // Null when no picker is open. The lookup is made anew on each call, so tests that watch the
  // window go away keep a QPointer of their own.
  PhotoPickerView* Picker() const {
    return qobject_cast<PhotoPickerView*>(agent_->windows().Window(kImagePicker));
  }
  PhotoCell* Cell(int i) const {
    return Picker()->findChild<PhotoCell*>(QStringLiteral("img_%1").arg(i));
  }
  // The frame around cell i, visible while the photo in that cell is selected.
  QWidget* Frame(int i) const {
    return Picker()->findChild<QWidget*>(QStringLiteral("RedBorder_%1").arg(i));
  }
  QString Status() const {
    return Picker()->findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
  }
  template <typename T>
  T* Control(const char* name) const {
    return Picker()->findChild<T*>(QString::fromLatin1(name));
  }
  // Opens the picker as SelectPhotos does and waits for its first page to be painted.
  void Open() {
    agent_->io().SelectPhotos();
    // A failure here returns from Open only, and the calling test goes on.
    QVERIFY(Picker() != nullptr);
    QTRY_VERIFY(Picker()->model().ready() && Picker()->PagePainted());
  }
  int PhotosListed() { return agent_->state().lists.Count(ListKind::kPhotos); }

 private slots:
  // Qt Test runs this before each test and cleanup after it, so no settings or photo lists carry
  // over.
  void init() {
    dir_ = new TempDir;
    env_ = new FakeEnv(dir_->path());
    agent_ = new Agent(env_, dir_->Sub("windows/ZamtLocal.ini"));
    std::filesystem::create_directories(Photos());
    // Points the picker at the test's photo folder before any window is opened.
    agent_->state().settings.SetValue("ImageDirectory", Photos());
    agent_->state().settings.SaveSettings();
  }
  void cleanup() {
    // Reverse order of creation: the agent was given env_, and env_ was built on the folder's
    // path.
    delete agent_;
    delete env_;
    delete dir_;
  }

  // Walks through a whole session with eleven photos: sort, page down, select by mouse and
  // keyboard, page back, attach.
  void PagesSelectsAndAttachesTheReducedPhotos() {
    // The files are p11.jpg to p21.jpg. With two digits throughout, name order equals number
    // order; p1 to p11 would sort p10 before p2.
    for (int n = 1; n <= 11; ++n) MakePhoto(Photos("p" + std::to_string(10 + n) + ".jpg"), n);
    Open();
    QCOMPARE(Picker()->windowTitle(), QStringLiteral("Digital Photos"));
    QVERIFY(Control<QPushButton>("cmdChange")->isVisible());
    QTest::mouseClick(Control<QRadioButton>("Option1_1"), Qt::LeftButton);  // by name
    QTRY_VERIFY(Picker()->PagePainted());
    QCOMPARE(Status(), QStringLiteral("Displaying: 1-8 of 11 images"));
    // Cell i on the first page holds photo i + 1.
    for (int i = 0; i < 8; ++i) QVERIFY2(Near(ShownColour(Cell(i)), ColourOf(i + 1)), "page 1");

    // The next photos are decoded ahead, so that paging shows them at once.
    for (int n = 9; n <= 11; ++n) {
      QTRY_VERIFY(Picker()->thumbnails().Find(Photos("p" + std::to_string(10 + n) + ".jpg")));
    }
    // One page down is the last position: rows 2 and 3, photos 5 to 11, the last slot empty.
    auto* scroll = Control<QScrollBar>("VScroll1");
    // Four photos make a row and two rows fit on a page. Eleven photos need three rows, so the top
    // row can only be row 1 or row 2.
    QCOMPARE(scroll->maximum(), 2);
    scroll->setFocus();
    QTest::keyClick(scroll, Qt::Key_PageDown);
    QCOMPARE(Status(), QStringLiteral("Displaying: 5-11 of 11 images"));
    // Checked without waiting, since these photos were decoded in advance; only the painting is
    // waited for.
    for (int i = 0; i < 7; ++i) QVERIFY(Cell(i)->has_picture());
    QTRY_VERIFY(Picker()->PagePainted());
    QVERIFY(scroll->hasFocus());
    // The page now starts at photo 5, so cell i holds photo i + 5.
    for (int i = 0; i < 7; ++i) QVERIFY2(Near(ShownColour(Cell(i)), ColourOf(i + 5)), "page 2");
    QVERIFY(!Cell(7)->isVisible());

    QTest::mouseClick(Cell(0), Qt::LeftButton);  // photo 5
    QTest::mouseClick(Cell(2), Qt::LeftButton);
    // A click toggles, so photo 7 ends up unselected and must not be among the attached photos.
    QTest::mouseClick(Cell(2), Qt::LeftButton);  // twice: not selected
    Cell(6)->setFocus();
    QTest::keyClick(Cell(6), Qt::Key_Space);  // photo 11
    QVERIFY(Frame(0)->isVisible());
    QVERIFY(!Frame(2)->isVisible());
    QVERIFY(Frame(6)->isVisible());
    CheckWindowAsShown(Picker(), QStringLiteral("photo-picker"));

    // Selections survive paging: photo 5 is in the fifth cell of the first page.
    QTest::keyClick(scroll, Qt::Key_PageUp);
    QTRY_COMPARE(Status(), QStringLiteral("Displaying: 1-8 of 11 images"));
    // The selection belongs to the photo, not to the cell: photo 5 has moved from cell 0 to cell
    // 4, and cell 0, now photo 1, has no frame.
    QVERIFY(Frame(4)->isVisible());
    QVERIFY(!Frame(0)->isVisible());

    // Picker() gives null once the window is closed, so the pointer is kept here to see the widget
    // itself being deleted.
    QPointer<PhotoPickerView> window = Picker();
    QTest::keyClick(window, Qt::Key_Return);  // "Attach Photos" is the default button
    QTRY_VERIFY(window.isNull());
    QVERIFY(!agent_->windows().IsWindowLoaded(kImagePicker));
    // Photos 5 and 11 remain. Entries in the list count from 1.
    QCOMPARE(PhotosListed(), 2);
    for (int e = 1; e <= 2; ++e) {
      const auto reduced = DecodeJpeg(agent_->state().lists.Entry(ListKind::kPhotos, e).path);
      QVERIFY(reduced.ok);
      // 1600 by 1200 scaled by 0.4 is 640 by 480, so the proportions are kept.
      QCOMPARE(reduced.width, 640);
      QCOMPARE(reduced.height, 480);
    }
  }

  // One folder holds a good photo, a truncated one, a file that is no JPEG and a portrait photo.
  // Each failure must stay in its own cell.
  void ADamagedPhotoShowsWhyAndTheOthersStillShow() {
    MakePhoto(Photos("a.jpg"), 1);
    MakePhoto(Photos("b.jpg"), 2);
    const std::string whole = brisken::testing::ReadFileBytes(Photos("b.jpg"));
    // Keeping the first half leaves the JPEG header intact, so decoding starts and then runs out
    // of data.
    dir_->WriteFile("photos/b.jpg", whole.substr(0, whole.size() / 2));  // cut short
    dir_->WriteFile("photos/c.jpg", std::string(800, 'x'));              // no JPEG at all
    MakePhoto(Photos("d.jpg"), 4, 900, 1200);                            // portrait
    Open();
    // Sorted by name, cells 0 to 3 hold a, b, c and d, which the checks below rely on.
    QTest::mouseClick(Control<QRadioButton>("Option1_1"), Qt::LeftButton);
    QTRY_VERIFY(Picker()->PagePainted());
    QVERIFY(Cell(0)->has_picture());
    QVERIFY(!Cell(1)->has_picture());
    // libjpeg reports this as a warning and fills in the rest, but here it must count as an error
    // and leave the cell without a picture.
    QVERIFY2(Cell(1)->error_text().contains(QStringLiteral("Premature end of JPEG file")),
             qPrintable(Cell(1)->error_text()));
    QVERIFY(Cell(1)->toolTip().contains(Cell(1)->error_text()));
    QVERIFY(Cell(2)->error_text().contains(QStringLiteral("Not a JPEG file")));
    QVERIFY(Cell(3)->has_picture());
    QVERIFY(Near(ShownColour(Cell(3)), ColourOf(4)));
    QVERIFY(Cell(3)->toolTip().startsWith(QStringLiteral("File Date: ")));

    // The folder picker cancelled changes nothing; Escape then closes without attaching.
    QString asked;
    AnswerNextModal([&](QWidget* modal) {
      asked = modal->objectName();
      QTest::keyClick(modal, Qt::Key_Escape);
    });
    // The click returns only when the folder picker has closed, so asked is already set on the
    // next line.
    QTest::mouseClick(Control<QPushButton>("cmdChange"), Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("frmSelDir"));
    QCOMPARE(Status(), QStringLiteral("Displaying: 1-4 of 4 images"));
    // A photo is selected first, so that the empty list at the end shows Escape dropped a real
    // selection.
    QTest::mouseClick(Cell(0), Qt::LeftButton);
    QPointer<PhotoPickerView> window = Picker();
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(PhotosListed(), 0);
  }

  // The VIN is passed in lower case with blanks around it, and the title shows it as ABC123. Files
  // match whatever their case, and elsewhere.jpg is left out, which makes two photos.
  void ByVinOffersToAttachEveryPhotoOfTheVehicle() {
    MakePhoto(Photos("elsewhere.jpg"), 1);
    MakePhoto(Photos("Claim ABC123/ABC123-Front.jpg"), 2);
    MakePhoto(Photos("Claim ABC123/abc123-Left Side.JPG"), 3);
    QString prompt;
    AnswerNextModal([&](QWidget* modal) {
      // qt_msgbox_label is the object name QMessageBox gives its text label.
      prompt = modal->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
      ClickButtonNamed(modal, QStringLiteral("Yes"));
    });
    agent_->io().SelectPhotoByVIN(" abc123 ");
    QPointer<PhotoPickerView> window = Picker();
    QVERIFY(window != nullptr);
    // Loaded, and the prompt not yet answered.
    QTRY_COMPARE(window->windowTitle(), QStringLiteral("Digital Photos by VIN (ABC123)"));
    // isVisibleTo asks whether the button would show if the window did, so the answer does not
    // depend on the window being on screen.
    QVERIFY(!Control<QPushButton>("cmdChange")->isVisibleTo(window));
    QTRY_VERIFY(window.isNull());
    QCOMPARE(prompt, QStringLiteral("2 photos have been detected for this VIN.  Do you want to "
                                    "attach ALL of them now?"));
    QCOMPARE(PhotosListed(), 2);
    // The caption is the file name without the VIN prefix and the extension: "abc123-Left
    // Side.JPG" becomes "Left Side".
    QCOMPARE(agent_->state().lists.Entry(ListKind::kPhotos, 1).caption, std::string("Front"));
    QCOMPARE(agent_->state().lists.Entry(ListKind::kPhotos, 2).caption, std::string("Left Side"));
  }

  // The page may close the picker (CleanUp) while the picker waits for the user's answer; the
  // window must outlive the prompt it is showing.
  void ClosedByThePageDuringThePromptGoesOnlyAfterIt() {
    MakePhoto(Photos("ABC123/ABC123-Front.jpg"), 1);
    QPointer<PhotoPickerView> window;
    bool alive_after_close = false;
    // The lambda reads window by reference, and window is set only after SelectPhotoByVIN returns.
    // This works because the prompt comes up later, while the test waits in the event loop.
    AnswerNextModal([&](QWidget* modal) {
      agent_->windows().CloseWindow(kImagePicker);
      // Carries out pending deletions at once. A picker already marked for deletion would vanish
      // here, underneath its own prompt, and alive_after_close would stay false.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      alive_after_close = !window.isNull();
      ClickButtonNamed(modal, QStringLiteral("No"));
    });
    agent_->io().SelectPhotoByVIN("ABC123");
    window = Picker();
    QTRY_VERIFY(window.isNull());
    QVERIFY(alive_after_close);
    QVERIFY(!agent_->windows().IsWindowLoaded(kImagePicker));
    QCOMPARE(PhotosListed(), 0);
  }

  // The same rule for the other dialog the picker can be waiting on, this time opened by a click
  // on cmdChange.
  void ClosedByThePageDuringTheFolderPickerGoesOnlyAfterIt() {
    MakePhoto(Photos("a.jpg"), 1);
    agent_->io().SelectPhotos();
    QPointer<PhotoPickerView> window = Picker();
    QVERIFY(window != nullptr);
    bool alive_after_close = false;
    AnswerNextModal([&](QWidget* modal) {
      // Closing the main picker may take the folder picker with it, so it is held in a QPointer
      // and gets the Escape key only if it is still there and visible.
      QPointer<QWidget> picker = modal;
      agent_->windows().CloseWindow(kImagePicker);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      alive_after_close = !window.isNull();
      if (picker != nullptr && picker->isVisible()) QTest::keyClick(picker, Qt::Key_Escape);
    });
    QTest::mouseClick(Control<QPushButton>("cmdChange"), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QVERIFY(alive_after_close);
    QVERIFY(!agent_->windows().IsWindowLoaded(kImagePicker));
  }

  // Uses the cache without any window. Photos are scaled to fit a box of 132 by 99 with their
  // proportions kept.
  void CacheDecodesAheadAndAgainWhenTheFileChanges() {
    MakePhoto(Photos("a.jpg"), 1);
    MakePhoto(Photos("b.jpg"), 2, 900, 1200);
    ThumbnailCache cache(132, 99);
    // The first list names the photos needed now, the second those to decode ahead. Both must end
    // up in the cache.
    cache.Want({Photos("a.jpg")}, {Photos("b.jpg")});
    QTRY_VERIFY(cache.Find(Photos("a.jpg")) != nullptr && cache.Find(Photos("b.jpg")) != nullptr);
    QCOMPARE(cache.Find(Photos("a.jpg"))->image.size(), QSize(132, 99));
    // The height decides for a portrait photo: 99 / 1200 = 0.0825, and 900 times that is 74.25, so
    // the width is 74.
    QCOMPARE(cache.Find(Photos("b.jpg"))->image.size(), QSize(74, 99));

    // Asked again for an unchanged file: nothing to do, the same picture.
    const qint64 key = cache.Find(Photos("a.jpg"))->image.cacheKey();
    cache.Want({Photos("a.jpg")}, {});
    QCOMPARE(cache.Find(Photos("a.jpg"))->image.cacheKey(), key);

    // The file replaced by a portrait photo of another size: decoded again.
    MakePhoto(Photos("a.jpg"), 3, 600, 1200);
    cache.Want({Photos("a.jpg")}, {});
    // 600 times 0.0825 is 49.5, rounded to 50. The new shape proves a fresh decode, and the colour
    // check confirms it is photo 3.
    QTRY_COMPARE(cache.Find(Photos("a.jpg"))->image.size(), QSize(50, 99));
    QVERIFY(Near(cache.Find(Photos("a.jpg"))->image.pixelColor(25, 50), ColourOf(3)));
  }
};

QTEST_MAIN(PhotoPickerTest)
#include "photo_picker_test.moc"
