// A fixture for the session method tests: an enabled TVarlo with a fixed clock whose
// events record every packet the core hands out, in order, as one list.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "varlo/VlPackets.h"
#include "varlo/VlSession.h"

namespace varlo::test {

struct TRecorded {
    TVlPacketType Kind;
    TVlLevel Level;
    int Type;          // log-entry, watch, process-flow or control-command type
    std::string Title; // title, or the watch's name
    std::string Value; // the watch's value
    TVlViewerId Viewer = viNone;
    std::vector<uint8_t> Data;
    uint32_t ThreadId = 0;
};

class SessionRecorder : public ::testing::Test {
protected:
    SessionRecorder() {
        Core.SetClock([](TVlClockResolution) { return 45000.25; });
        Core.SetOnLogEntry([this](TVarloCore&, const TVlLogEntry& e) {
            TRecorded r{ptLogEntry,   e.Level(), e.LogEntryType(), e.Title(), {},
                        e.ViewerId(), {},        e.ThreadId()};
            if (e.HasData())
                r.Data = e.Data()->Bytes();
            Sent.push_back(r);
        });
        Core.SetOnWatch([this](TVarloCore&, const TVlWatch& w) {
            Sent.push_back({ptWatch, w.Level(), w.WatchType(), w.Name(), w.Value(), viNone, {}, 0});
        });
        Core.SetOnProcessFlow([this](TVarloCore&, const TVlProcessFlow& f) {
            Sent.push_back(
                {ptProcessFlow, f.Level(), f.ProcessFlowType(), f.Title(), {}, viNone, {}, f.ThreadId()});
        });
        Core.SetOnControlCommand([this](TVarloCore&, const TVlControlCommand& c) {
            TRecorded r{ptControlCommand, c.Level(), c.ControlCommandType(), {}, {}, viNone, {}, 0};
            if (c.HasData())
                r.Data = c.Data()->Bytes();
            Sent.push_back(r);
        });
        Core.SetEnabled(true);
        Session = Core.AddSession("Main", true);
    }

    // Titles of the recorded packets, for a compact comparison.
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        for (const TRecorded& r : Sent)
            titles.push_back(r.Title);
        return titles;
    }

    TVarlo Core{"App"};
    TVlSession* Session = nullptr;
    std::vector<TRecorded> Sent;
};

} // namespace varlo::test
