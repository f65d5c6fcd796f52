// Pictures of the four Win32 windows for the README, taken under wine on a virtual display:
//   tests/winui/with-display wine build-windows/tests/winui/fendrel_win_screenshots.exe docs
// Each window is shown in a typical state and its client area copied from the screen into a PNG file.
#include "app/WinForms.h"
#include "tests/common/TestFiles.h"
#include "winui/Boxes.h"
#include "winui/MessageLoop.h"
#include "winui/Unit1.h"
#include "winui/Unit2.h"
#include "winui/Unit3.h"
#include "winui/Unit4.h"

#include <commctrl.h>
#include <wincodec.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using fendrel::winui::ComPtr;
using fendrel::winui::Wide;
using Id = TForm1::Id;

// Brings the windows into typical states one after another and saves a picture of each. The main
// function makes a sample file and the windows, answers file dialogs through a hook, and drives
// the controls by messages; SaveWindow then copies the window's pixels from the screen and encodes
// them with WIC. Since the source is the screen itself, painting must be finished first: Settle
// empties the message queue ten times with 50 ms between, about half a second in all.
void Settle() {
    for (int round = 0; round < 10; ++round) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            fendrel::winui::Dispatch(message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The window as the screen shows it, written as a PNG file.
bool SaveWindow(HWND window, const std::wstring& path) {
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    ::RedrawWindow(window, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    // The client area: on a virtual display without a window manager nobody draws the frame.
    RECT place;
    ::GetClientRect(window, &place);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&place), 2);
    // The rectangle is in screen coordinates by now, so its left and top also serve as the source
    // point of the copy.
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC copy = ::CreateCompatibleDC(screen);
    // Made to match the screen, not the memory context, which starts with a one-pixel monochrome
    // bitmap and would give a black and white picture.
    const HBITMAP picture = ::CreateCompatibleBitmap(screen, width, height);
    // The earlier bitmap is kept to be put back, because a bitmap cannot be deleted while a
    // context still holds it.
    const HGDIOBJ before = ::SelectObject(copy, picture);
    ::BitBlt(copy, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    ::SelectObject(copy, before);
    ::DeleteDC(copy);
    ::ReleaseDC(nullptr, screen);

    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    // Each step uses what the one before it made, and the chain stops at the first failure, so no
    // empty pointer is called. The frame has to be committed before the encoder.
    const bool saved =
        SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IWICImagingFactory, factory.PutVoid())) &&
        SUCCEEDED(factory->CreateBitmapFromHBITMAP(picture, nullptr, WICBitmapIgnoreAlpha, bitmap.Put())) &&
        SUCCEEDED(factory->CreateStream(stream.Put())) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) &&
        SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(frame.Put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->WriteSource(bitmap.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
        SUCCEEDED(encoder->Commit());
    ::DeleteObject(picture);
    std::fprintf(stderr, "%s %ls\n", saved ? "wrote" : "could not write", path.c_str());
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fendrel_win_screenshots FOLDER\n");
        return 2;
    }
    const std::wstring target = Wide(argv[1]) + L"\\";
    // Declared before the windows, so it is destroyed after them.
    const fendrel::test::TestFolder folder;
    fendrel::test::WriteFile(folder.Path("holiday.avi"), fendrel::test::RandomBytes(3000000));
    const WinForms forms;
    // Answers at once instead of opening a dialog; the title tells a request for the first piece
    // from the others.
    fendrel::winui::SetFileDialogHook(
        [&](const fendrel::winui::DialogRequest& request) -> std::optional<std::wstring> {
            const bool firstPiece = request.title == L"Choose location of first piece of file:";
            return Wide(folder.Path(firstPiece ? "holiday.avi.001" : "holiday.avi"));
        });
    Form1->Show();
    bool saved = SaveWindow(Form1->Handle(), target + L"windows-welcome.png");

    const auto click = [](HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); };
    // SendMessageW returns only when the click has been handled, so the split page is up before
    // the next click asks for the file.
    click(Form1->Control(Id::Button4));
    click(Form1->Control(Id::Button3));
    fendrel::winui::SetWindowText(Form1->Control(Id::Edit4), L"holiday");
    // With this size the 3000000 bytes would make three pieces, two full ones and one of 84672
    // bytes; the split itself is not started.
    fendrel::winui::SetWindowText(Form1->Control(Id::Edit2), L"1457664");
    fendrel::winui::SetWindowText(Form1->Control(Id::Edit3), Wide(folder.Path()));
    // SaveWindow stands before the && so that a picture is still taken after an earlier one
    // failed.
    saved = SaveWindow(Form1->Handle(), target + L"windows-split.png") && saved;

    click(Form1->Control(Id::Button8));
    click(Form1->Control(Id::Button5));
    click(Form1->Control(Id::Button9));
    click(Form1->Control(Id::Button10));
    saved = SaveWindow(Form1->Handle(), target + L"windows-combine.png") && saved;

    Form2->Show();
    const HWND tree = Form2->Control(TForm2::ShellTreeView1);
    for (HTREEITEM drive = TreeView_GetChild(tree, TreeView_GetRoot(tree));
         drive != nullptr && Form2->SelectedFolderPath() != L"C:\\";
         drive = TreeView_GetNextSibling(tree, drive)) {
        TreeView_SelectItem(tree, drive);
    }
    saved = SaveWindow(Form2->Handle(), target + L"windows-folders.png") && saved;
    ::ShowWindow(Form2->Handle(), SW_HIDE);

    Form4->Show();
    // Rows count from 0, so this is the thirteenth.
    ListView_SetItemState(Form4->Control(TForm4::ListView1), 12, LVIS_SELECTED | LVIS_FOCUSED,
                          LVIS_SELECTED | LVIS_FOCUSED);
    saved = SaveWindow(Form4->Handle(), target + L"windows-sizes.png") && saved;
    ::ShowWindow(Form4->Handle(), SW_HIDE);

    Form3->Show();
    saved = SaveWindow(Form3->Handle(), target + L"windows-about.png") && saved;
    // The hook refers to the local folder, so it is removed before that goes away.
    fendrel::winui::SetFileDialogHook(nullptr);
    return saved ? 0 : 1;
}
