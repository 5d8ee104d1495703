/*
 * Ties Win32 resources to C++ scopes. UniqueResource holds one value and asks its Traits what an
 * empty value looks like and how to close a full one, so the aliases below differ in their Traits
 * alone. Moving passes the value on and leaves the source empty. WindowDC and SelectedObject keep
 * the two values their undoing needs; declare a SelectedObject after its WindowDC, so that it is
 * undone first.
 */
#pragma once
// Owners for Win32 handles, heap blocks and GDI objects: each releases its
// resource exactly once, on every path.

#include <windows.h>
#include <utility>

namespace vcl {

template <class Traits> class UniqueResource {
public:
  using Value = typename Traits::Value;

  UniqueResource() = default;
  explicit UniqueResource(Value value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    // Release empties other first, so moving an object onto itself closes nothing and puts its
    // value back.
    Reset(other.Release());
    return *this;
  }
  ~UniqueResource() { Reset(); }

  Value Get() const { return value_; }
  bool Valid() const { return value_ != Traits::Invalid(); }
  Value Release() { return std::exchange(value_, Traits::Invalid()); }
  // Closes the held value before taking the new one, so value must not be the one already held.
  // Use Release to give a value up unclosed.
  void Reset(Value value = Traits::Invalid()) {
    if (Valid()) {
      Traits::Close(value_);
    }
    value_ = value;
  }

private:
  Value value_ = Traits::Invalid();
};

struct FileHandleTraits {
  using Value = HANDLE;
  // CreateFile reports failure with this value, not nullptr; the KernelHandleTraits test would
  // take it for an open handle.
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Value value) { CloseHandle(value); }
};
struct KernelHandleTraits { // threads, events: nullptr when there is none
  using Value = HANDLE;
  static Value Invalid() { return nullptr; }
  static void Close(Value value) { CloseHandle(value); }
};
struct FindHandleTraits {
  using Value = HANDLE;
  static Value Invalid() { return INVALID_HANDLE_VALUE; }
  // A search handle has its own closing call; CloseHandle does not fit it.
  static void Close(Value value) { FindClose(value); }
};
struct LocalBlockTraits {
  using Value = void*;
  static Value Invalid() { return nullptr; }
  static void Close(Value value) { LocalFree(value); }
};
struct GdiObjectTraits {
  using Value = HGDIOBJ;
  static Value Invalid() { return nullptr; }
  static void Close(Value value) { DeleteObject(value); }
};
struct WindowTraits {
  using Value = HWND;
  static Value Invalid() { return nullptr; }
  // DestroyWindow works only on the thread that created the window.
  static void Close(Value value) { DestroyWindow(value); }
};
struct LibraryTraits {
  using Value = HMODULE;
  static Value Invalid() { return nullptr; }
  static void Close(Value value) { FreeLibrary(value); }
};

using FileHandle = UniqueResource<FileHandleTraits>;
using KernelHandle = UniqueResource<KernelHandleTraits>;
using FindHandle = UniqueResource<FindHandleTraits>;
using LocalBlock = UniqueResource<LocalBlockTraits>;
using GdiObject = UniqueResource<GdiObjectTraits>;
using WindowHandle = UniqueResource<WindowTraits>;
using LibraryHandle = UniqueResource<LibraryTraits>;

// A window's device context, released with the scope.
class WindowDC {
public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  ~WindowDC() { ReleaseDC(window_, dc_); }
  HDC Get() const { return dc_; }

private:
  HWND window_;
  HDC dc_;
};

// An object selected into a device context for the scope.
class SelectedObject {
public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  // An object must not be deleted while selected, so the previous one goes back first.
  ~SelectedObject() { SelectObject(dc_, previous_); }

private:
  HDC dc_;
  HGDIOBJ previous_;
};

} // namespace vcl
