#pragma once
// The main window: a picture, a line of text and the two command buttons.

#include "vcl/ExtCtrls.h"
#include "vcl/Form.h"
#include "vcl/StdCtrls.h"

class TForm1 : public vcl::TForm {
public:
  TForm1();

  vcl::TButton Button1;
  vcl::TButton Button2;
  vcl::TLabel Label1;
  vcl::TImage Image1;

  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);
};

extern TForm1* Form1;
