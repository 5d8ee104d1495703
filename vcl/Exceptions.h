#pragma once
// The error family. Every failure in the program is one of these, carrying one
// message text; the class name and raising address feed the start-up report.

#include <string>
#include <utility>

namespace vcl {

class Exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  virtual ~Exception() = default;

  const std::string& Message() const { return message_; }
  virtual const char* ClassName() const { return "Exception"; }

  const void* ExceptAddr() const { return exceptAddr_; }
  void SetExceptAddr(const void* address) { exceptAddr_ = address; }

private:
  std::string message_;
  const void* exceptAddr_ = nullptr;
};

#define VCL_DECLARE_EXCEPTION(Name, Base)                                                          \
  class Name : public Base {                                                                       \
  public:                                                                                          \
    using Base::Base;                                                                              \
    const char* ClassName() const override { return #Name; }                                       \
  }

VCL_DECLARE_EXCEPTION(EStreamError, Exception);
VCL_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
VCL_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
VCL_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
VCL_DECLARE_EXCEPTION(EFilerError, EStreamError);
VCL_DECLARE_EXCEPTION(EReadError, EFilerError);
VCL_DECLARE_EXCEPTION(EWriteError, EFilerError);
VCL_DECLARE_EXCEPTION(EHeapException, Exception);
VCL_DECLARE_EXCEPTION(EOutOfMemory, EHeapException);
VCL_DECLARE_EXCEPTION(EOSError, Exception);
VCL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
VCL_DECLARE_EXCEPTION(EResNotFound, Exception);

#undef VCL_DECLARE_EXCEPTION

// Throws E, remembering the caller's address as the place it was raised.
template <class E, class... Args>
[[noreturn]] __attribute__((noinline)) void Raise(Args&&... args) {
  E error(std::forward<Args>(args)...);
  error.SetExceptAddr(__builtin_return_address(0));
  throw error;
}

} // namespace vcl
