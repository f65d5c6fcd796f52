#pragma once
// The main window: a banner on the left and three pages in one place, the welcome page
// Panel3, the split page Panel1 and the combine page Panel5, exactly one of them shown.

#include "pages/CombinePageModel.h"
#include "pages/Drops.h"
#include "pages/JobProgress.h"
#include "pages/MainWindowLayout.h"
#include "pages/SplitPageModel.h"
#include "winui/BackgroundJob.h"
#include "winui/Boxes.h"
#include "winui/Controls.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fendrel::winui {

// Ids start above the dialog ids (IDOK, IDCANCEL), so that no control's notification is taken
// for Enter or Escape.
inline constexpr int kFirstControlId = 100;

// The id of the main window's control named `name`: its row in the layout table, counted
// from kFirstControlId.
constexpr int MainWindowId(std::string_view name) {
    return kFirstControlId + static_cast<int>(pages::MainWindowRow(name));
}

} // namespace fendrel::winui

class TForm1 {
public:
    // Control ids, one per row of the layout table and in its order, from kFirstControlId up.
    enum Id : int {
        Panel2 = fendrel::winui::MainWindowId("Panel2"),
        Image1 = fendrel::winui::MainWindowId("Image1"),
        Bevel4 = fendrel::winui::MainWindowId("Bevel4"),
        Label3 = fendrel::winui::MainWindowId("Label3"),
        Label8 = fendrel::winui::MainWindowId("Label8"),
        Panel1 = fendrel::winui::MainWindowId("Panel1"),
        GroupBox1 = fendrel::winui::MainWindowId("GroupBox1"),
        Label5 = fendrel::winui::MainWindowId("Label5"),
        Edit1 = fendrel::winui::MainWindowId("Edit1"),
        Button3 = fendrel::winui::MainWindowId("Button3"),
        Label15 = fendrel::winui::MainWindowId("Label15"),
        Edit8 = fendrel::winui::MainWindowId("Edit8"),
        Label17 = fendrel::winui::MainWindowId("Label17"),
        Edit9 = fendrel::winui::MainWindowId("Edit9"),
        Label19 = fendrel::winui::MainWindowId("Label19"),
        Edit12 = fendrel::winui::MainWindowId("Edit12"),
        Edit7 = fendrel::winui::MainWindowId("Edit7"),
        GroupBox2 = fendrel::winui::MainWindowId("GroupBox2"),
        Label9 = fendrel::winui::MainWindowId("Label9"),
        Edit4 = fendrel::winui::MainWindowId("Edit4"),
        Label6 = fendrel::winui::MainWindowId("Label6"),
        Edit2 = fendrel::winui::MainWindowId("Edit2"),
        Label7 = fendrel::winui::MainWindowId("Label7"),
        GroupBox5 = fendrel::winui::MainWindowId("GroupBox5"),
        Button16 = fendrel::winui::MainWindowId("Button16"),
        GroupBox3 = fendrel::winui::MainWindowId("GroupBox3"),
        Edit3 = fendrel::winui::MainWindowId("Edit3"),
        Button7 = fendrel::winui::MainWindowId("Button7"),
        CheckBox1 = fendrel::winui::MainWindowId("CheckBox1"),
        SpinEdit1 = fendrel::winui::MainWindowId("SpinEdit1"),
        GroupBox4 = fendrel::winui::MainWindowId("GroupBox4"),
        ProgressBar1 = fendrel::winui::MainWindowId("ProgressBar1"),
        Bevel3 = fendrel::winui::MainWindowId("Bevel3"),
        Button15 = fendrel::winui::MainWindowId("Button15"),
        Panel8 = fendrel::winui::MainWindowId("Panel8"),
        Button24 = fendrel::winui::MainWindowId("Button24"),
        Button8 = fendrel::winui::MainWindowId("Button8"),
        Button1 = fendrel::winui::MainWindowId("Button1"),
        Button2 = fendrel::winui::MainWindowId("Button2"),
        PieceCount = fendrel::winui::MainWindowId("PieceCount"),
        RecoveryReach = fendrel::winui::MainWindowId("RecoveryReach"),
        Panel3 = fendrel::winui::MainWindowId("Panel3"),
        Label1 = fendrel::winui::MainWindowId("Label1"),
        Label13 = fendrel::winui::MainWindowId("Label13"),
        Label2 = fendrel::winui::MainWindowId("Label2"),
        Label14 = fendrel::winui::MainWindowId("Label14"),
        Memo1 = fendrel::winui::MainWindowId("Memo1"),
        Label12 = fendrel::winui::MainWindowId("Label12"),
        Bevel1 = fendrel::winui::MainWindowId("Bevel1"),
        Panel4 = fendrel::winui::MainWindowId("Panel4"),
        Button14 = fendrel::winui::MainWindowId("Button14"),
        Button4 = fendrel::winui::MainWindowId("Button4"),
        Button5 = fendrel::winui::MainWindowId("Button5"),
        Button6 = fendrel::winui::MainWindowId("Button6"),
        Panel5 = fendrel::winui::MainWindowId("Panel5"),
        GroupBox7 = fendrel::winui::MainWindowId("GroupBox7"),
        Label10 = fendrel::winui::MainWindowId("Label10"),
        Edit5 = fendrel::winui::MainWindowId("Edit5"),
        Button9 = fendrel::winui::MainWindowId("Button9"),
        Label18 = fendrel::winui::MainWindowId("Label18"),
        Edit10 = fendrel::winui::MainWindowId("Edit10"),
        Label16 = fendrel::winui::MainWindowId("Label16"),
        Edit11 = fendrel::winui::MainWindowId("Edit11"),
        GroupBox8 = fendrel::winui::MainWindowId("GroupBox8"),
        Label11 = fendrel::winui::MainWindowId("Label11"),
        Edit6 = fendrel::winui::MainWindowId("Edit6"),
        Button10 = fendrel::winui::MainWindowId("Button10"),
        GroupBox9 = fendrel::winui::MainWindowId("GroupBox9"),
        ProgressBar2 = fendrel::winui::MainWindowId("ProgressBar2"),
        Label21 = fendrel::winui::MainWindowId("Label21"),
        Label22 = fendrel::winui::MainWindowId("Label22"),
        Label20 = fendrel::winui::MainWindowId("Label20"),
        Bevel2 = fendrel::winui::MainWindowId("Bevel2"),
        Panel6 = fendrel::winui::MainWindowId("Panel6"),
        Button19 = fendrel::winui::MainWindowId("Button19"),
        Button11 = fendrel::winui::MainWindowId("Button11"),
        Button12 = fendrel::winui::MainWindowId("Button12"),
        Button13 = fendrel::winui::MainWindowId("Button13"),
        // SpinEdit1's arrows, which lie within its place in the table.
        UpDown1 = fendrel::winui::kFirstControlId + int(fendrel::pages::kMainWindowLayout.size()),
    };

    TForm1();
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    HWND Handle() const { return window_; }

    // The window's procedure (through FormProcedure): one switch on the message.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Control(Id id) const { return (*controls_)[id]; }

    // What the folder chooser and the standard sizes window tell: into Step 3's and Step 2's field.
    void TakeFolder(const std::wstring& path);
    void TakePieceSize(const std::wstring& bytes);

    // Shows the window on its welcome page, as start-up does.
    void Show();
    // The files named on the command line (UTF-8), taken as a drop on the welcome page.
    void OpenNamedFiles(const std::vector<std::string>& paths);

    void FormShow();
    // Welcome page.
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button14Click();
    // Split page.
    void Button3Click();
    void Edit4Click();
    void GroupBox2Click();
    void Button16Click();
    void Button7Click();
    void CheckBox1Click();
    void Button15Click();
    void Button1Click();
    void Button2Click();
    void Button8Click();
    void Button24Click();
    // Combine page.
    void Button9Click();
    void Button10Click();
    void Button12Click();
    void Button13Click();
    void Button11Click();
    void Button19Click();

private:
    enum class Page { Welcome, Split, Combine };

    void OnCommand(int id, int code);
    LRESULT OnNotify(const NMHDR& notification);
    LRESULT Colours(HDC dc, int id);
    void OnPanelClicked(HWND panel, POINT point);
    void OnClose();
    void RememberFocus();
    bool GiveFocusBack();
    void OnDropFiles(HDROP drop);
    void TakeDrop(const fendrel::pages::DropAction& drop);

    void ShowPage(Page page);
    Page VisiblePage() const;
    void ShowWelcomePage();
    void EndProgram();
    // Reads the page's fields into its model's terms, lets `change` work on them, and shows
    // them again; when `change` throws, nothing is shown and the error goes on.
    void ChangeSplitPage(const std::function<void(fendrel::pages::SplitPageFields&)>& change);
    void ChangeCombinePage(const std::function<void(fendrel::pages::CombinePageFields&)>& change);
    fendrel::pages::SplitPageFields SplitFields() const;
    void ShowSplitFields(const fendrel::pages::SplitPageFields& fields);
    fendrel::pages::CombinePageFields CombineFields() const;
    void ShowCombineFields(const fendrel::pages::CombinePageFields& fields);
    void ShowText(Id control, const std::string& text);
    void ShowRecoveryShareField();
    void StepRecoveryShare(const NMUPDOWN& step);
    void KeepRecoveryShare();
    void ChooseSource();
    void UseSource(const std::string& path);
    void UseFirstPiece(const std::string& path);
    void TakeTypedSource();
    void TakeTypedFirstPiece();
    void Split();
    void Combine();
    bool RunJob(Id page, Id resetButton, Id bar, fendrel::pages::JobKind kind,
                const std::function<void(fendrel::TProgressBar&)>& job);
    void ShowIdleBar(Id bar);
    std::string FieldText(Id field) const;
    LRESULT DrawColouredButton(const NMCUSTOMDRAW& draw);

    HWND window_ = nullptr;
    std::unique_ptr<fendrel::winui::ControlSet> controls_;
    fendrel::winui::TFileDialog OpenDialog1;
    fendrel::winui::TFileDialog OpenDialog2;
    fendrel::winui::TFileDialog SaveDialog1;
    fendrel::winui::BackgroundJob job_;
    fendrel::pages::SplitPageModel splitPage_;
    fendrel::pages::CombinePageModel combinePage_;
    // The combine page's status line as last shown; its colour is drawn from here.
    fendrel::pages::Status status_ = fendrel::pages::kStatusAsLaidOut;
    // While the split page's fields are written, their own change notifications ask for nothing.
    bool showingSplitFields_ = false;
    fendrel::winui::UniqueBrush white_;
    fendrel::winui::UniqueBrush skyBlue_;
    fendrel::winui::UniqueBitmap banner_;
    HWND focusBeforeDeactivation_ = nullptr;
    bool busy_ = false;
    bool endAfterJob_ = false;
};

extern TForm1* Form1;
