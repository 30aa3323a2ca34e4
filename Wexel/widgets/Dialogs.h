// Modal dialogs: a titled window over everything else holding a message,
// optionally a labelled string or integer prompt, and a row of buttons
// (Yes, No, Okay, Cancel, left to right, each with its hot keys). The show
// functions run the frame loop themselves until a button completes a
// press, then remove the dialog, give the focus back and return the
// button's result. Call them from the application's frame code on the main
// thread, never from inside a frame or key handler. Once the window is
// closed they stop waiting and answer kDialogCancel.
#pragma once

#include <string>
#include <vector>

#include "Wexel/List.h"
#include "Wexel/frames/FrameStyle.h"
#include "Wexel/input/InputKey.h"

class ButtonWidget;
class FocusFrame;
class WexelFrame;

// Results, in the order the buttons are made and placed.
constexpr int kDialogYes = 0;
constexpr int kDialogNo = 1;
constexpr int kDialogOkay = 2;
constexpr int kDialogCancel = 3;

// Each dialog button gets the keys of its kind's list when it is made.
extern List<InputKey> gDialogYesKeys;
extern List<InputKey> gDialogNoKeys;
extern List<InputKey> gDialogOkayKeys;
extern List<InputKey> gDialogCancelKeys;

// Fills the lists once (y, n, the GUI confirm and cancel keys); later
// calls do nothing.
void InitDialogHotKeys();

// The dialog's frames, not yet in a window. The prompt may be null; the
// dialog owns it otherwise. At least one button must be asked for. The two
// vectors are emptied, then list the buttons and their results pairwise.
WexelFrame* MakeDialog(const std::string& title, const std::string& message,
                       const std::string& prompt_label, FocusFrame* prompt, bool has_yes,
                       bool has_no, bool has_okay, bool has_cancel, DialogView* v,
                       std::vector<ButtonWidget*>* buttons, std::vector<int>* results);

// Runs frames until a button completes a press (the earliest in result
// order wins a tie) or the window is closed (kDialogCancel).
int WaitForDialogButton(const std::vector<ButtonWidget*>& buttons, const std::vector<int>& results);

int ShowButtonDialog(const std::string& title, const std::string& message, bool has_yes,
                     bool has_no, bool has_okay, bool has_cancel, DialogView* v);
int ShowYesNoCancelDialog(const std::string& title, const std::string& message, DialogView* v);
int ShowYesNoDialog(const std::string& title, const std::string& message, DialogView* v);
int ShowOkayCancelDialog(const std::string& title, const std::string& message, DialogView* v);
int ShowOkayDialog(const std::string& title, const std::string& message, DialogView* v);

// *result gets the prompt's value whichever button ended the dialog; it is
// not clamped to [min, max].
int ShowIntegerPromptDialog(const std::string& title, const std::string& message,
                            const std::string& prompt_label, int value, int min, int max,
                            int* result, bool has_okay, bool has_cancel, DialogView* v);
int ShowIntegerPromptOkayCancelDialog(const std::string& title, const std::string& message,
                                      const std::string& prompt_label, int value, int min,
                                      int max, int* result, DialogView* v);
// Returns the value entered.
int ShowIntegerPromptOkayDialog(const std::string& title, const std::string& message,
                                const std::string& prompt_label, int value, int min, int max,
                                DialogView* v);

int ShowStringPromptDialog(const std::string& title, const std::string& message,
                           const std::string& prompt_label, const std::string& text,
                           int length_limit, std::string* result, bool has_okay, bool has_cancel,
                           DialogView* v);
int ShowStringPromptOkayCancelDialog(const std::string& title, const std::string& message,
                                     const std::string& prompt_label, const std::string& text,
                                     int length_limit, std::string* result, DialogView* v);
// Returns the text entered.
std::string ShowStringPromptOkayDialog(const std::string& title, const std::string& message,
                                       const std::string& prompt_label, const std::string& text,
                                       int length_limit, DialogView* v);
