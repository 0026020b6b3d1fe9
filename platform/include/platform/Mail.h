// The desktop's mail program: a new message with a subject, a body and one attached file,
// handed to "xdg-email" (found on PATH, or the program given) as an argument list; no shell
// sees the file name or the texts. The user writes and sends the message in the mail
// program; the call does not wait for it.
#pragma once

#include <string>

namespace platform {

struct TMailRequest {
    std::string Subject;
    std::string Body;
    std::string Attachment; // a full path
};

// The full path of program on PATH (or program itself when it holds a slash and can be
// run); empty when there is none.
std::string FindProgram(const std::string& program);

// True when the mail program was started and reported success; false (with error set)
// when there is no mail program or it failed.
bool SendMail(const TMailRequest& request, std::string& error, const std::string& mailProgram = "xdg-email");

} // namespace platform
