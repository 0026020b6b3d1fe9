// Log files as a logging application writes them: a library instance with one session
// "Main" logs through the file protocol into the file, then is disabled (which flushes).
#pragma once

#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

#include "varlo/VlSession.h"

namespace test_support {

inline void WriteSessionLog(const QString& file, const std::function<void(varlo::TVlSession&)>& log,
                            const std::string& appName = "app") {
    std::string error;
    {
        varlo::TVarlo core(appName);
        core.SetOnError([&error](varlo::TVarloCore&, const std::exception& e) { error = e.what(); });
        core.SetConnections("file(filename=\"" + file.toStdString() + "\")");
        core.SetEnabled(true);
        log(*core.AddSession("Main", true));
        core.SetEnabled(false);
    }
    if (!error.empty())
        throw std::runtime_error(error);
}

} // namespace test_support
