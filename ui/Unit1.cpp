#include "ui/Unit1.h"

#include "commands/Commands.h"
#include "vcl/Dialogs.h"
#include "vcl/Resources.h"

TForm1* Form1 = nullptr;

namespace {
// Window and control ids; buttons keep clear of IDOK/IDCANCEL, which Enter and
// Esc send to the form.
constexpr int kButton1Id = 101;
constexpr int kButton2Id = 102;
} // namespace

TForm1::TForm1() {
  SetBounds(491, 235, 390, 155);
  SetCaption("VexmoraV1.0");
  SetFont("MS Sans Serif", -11);

  Button1.SetBounds(48, 72, 113, 25);
  Button1.SetCaption("去除广告");
  Button1.SetId(kButton1Id);
  Button1.SetGroupStart(true);
  Button1.SetOnClick([this](vcl::TObject* sender) { Button1Click(sender); });

  Button2.SetBounds(232, 72, 105, 25);
  Button2.SetCaption("还原文件");
  Button2.SetId(kButton2Id);
  Button2.SetOnClick([this](vcl::TObject* sender) { Button2Click(sender); });

  Label1.SetBounds(80, 24, 273, 33);
  Label1.SetCaption(
      "本工具用于屏蔽优酷、  土豆网、 酷6网、 搜狐高清、 奇艺 等网站视频开头的广告！");

  Image1.SetBounds(8, 16, 65, 49);
  Image1.SetPicture(std::make_unique<vcl::TJPEGImage>(vcl::LoadResourceBytes("IMAGE1")));

  // Tab order: Button1, then Button2.
  InsertControl(Button1);
  InsertControl(Button2);
  InsertControl(Label1);
  InsertControl(Image1);
}

void TForm1::Button1Click(vcl::TObject* /*Sender*/) {
  hosts::RemoveAds(vcl::ShowMessage);
}

void TForm1::Button2Click(vcl::TObject* /*Sender*/) {
  hosts::RestoreHosts(vcl::ShowMessage);
}
