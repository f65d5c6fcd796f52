#pragma once
// The main window: a banner on the left and three pages in one place, the welcome page
// Panel3, the split page Panel1 and the combine page Panel5, exactly one of them shown.

#include "pages/CombinePageModel.h"
#include "pages/Drops.h"
#include "pages/JobProgress.h"
#include "pages/SplitPageModel.h"
#include "winui/BackgroundJob.h"
#include "winui/Boxes.h"
#include "winui/Controls.h"

#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm1 {
public:
    // Control ids, named as the layout names them.
    enum Id : int {
        // The banner.
        Panel2 = 100,
        Image1,
        Bevel4,
        Label3,
        Label8,
        // The split page.
        Panel1 = 200,
        GroupBox1,
        Label5,
        Edit1,
        Button3,
        Label15,
        Edit8,
        Label17,
        Edit9,
        Label19,
        Edit12,
        Edit7,
        GroupBox2,
        Label9,
        Edit4,
        Label6,
        Edit2,
        Label7,
        GroupBox5,
        Button16,
        GroupBox3,
        Edit3,
        Button7,
        CheckBox1,
        SpinEdit1,
        UpDown1, // SpinEdit1's arrows
        GroupBox4,
        ProgressBar1,
        Bevel3,
        Button15,
        Panel8,
        Button24,
        Button8,
        Button1,
        Button2,
        PieceCount,
        RecoveryReach,
        // The welcome page.
        Panel3 = 300,
        Label1,
        Label13,
        Label2,
        Label14,
        Memo1,
        Label12,
        Bevel1,
        Panel4,
        Button14,
        Button4,
        Button5,
        Button6,
        // The combine page.
        Panel5 = 400,
        GroupBox7,
        Label10,
        Edit5,
        Button9,
        Label18,
        Edit10,
        Label16,
        Edit11,
        GroupBox8,
        Label11,
        Edit6,
        Button10,
        GroupBox9,
        ProgressBar2,
        Label21,
        Label22,
        Label20,
        Bevel2,
        Panel6,
        Button19,
        Button11,
        Button12,
        Button13,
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
