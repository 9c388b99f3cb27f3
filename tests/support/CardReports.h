#pragma once
// What the card control reported to the main window, for tests of the control and its thread: a log that
// outlives the control (which deletes its observers), the observer that fills it, and look-ups over it.
#include "card/CardOperationObserver.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CardControl;

namespace testsupport {

using CardReport = std::pair<int, int>;   // (state, error)

struct CardReportLog {
    std::vector<CardReport> reports;
    std::function<void(const CardReport&)> hook;   // runs inside the report, after recording
};

// Stands in for the main window: records (state, error) of every report it is sent. Attaches itself; the
// control owns it.
class CardReportRecorder final : public CardOperationObserver {
public:
    CardReportRecorder(CardControl& control, std::shared_ptr<CardReportLog> log);
    void Update(CardOperationControl&) override;

private:
    CardControl& m_control;
    std::shared_ptr<CardReportLog> m_log;
};

// Look-ups over the log, for the fixtures of card control tests to derive from.
class CardReports {
public:
    std::size_t count(CardReport p) const;
    bool seen(CardReport p) const { return count(p) > 0; }
    // Reports after the occurrence-th report p (empty when there is none).
    std::vector<CardReport> after(CardReport p, int occurrence = 1) const;

    std::shared_ptr<CardReportLog> log = std::make_shared<CardReportLog>();
};

// "(state,error)(state,error)..." for failure messages.
std::string reportText(const std::vector<CardReport>& reports);

// Loads resources/Languages/English.xml of the source tree into TextCtrl; false when it cannot be read.
bool loadEnglishTexts();

} // namespace testsupport
