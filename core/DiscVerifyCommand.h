// The Verify command of a data-disc project: the verify module installs what runs it (its dialog and the
// compare under the progress window); the project window only calls it while a data-disc job exists.
#pragma once

#include <functional>

class CCDJob;

using DiscVerifyCommand = std::function<void(CCDJob& dataDiscJob)>;
void SetDiscVerifyCommand(DiscVerifyCommand command);
// False when no verify module is installed: the command is then disabled.
bool HasDiscVerifyCommand();
void RunDiscVerifyCommand(CCDJob& dataDiscJob);
