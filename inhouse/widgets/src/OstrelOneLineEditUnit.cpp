/*
 * Keeps a QLineEdit's text on one line by installing a validator that rewrites each input through
 * IniLineText.
 */
#include "inhouse/OstrelOneLineEditUnit.h"

#include <QLineEdit>
#include <QValidator>
#include <algorithm>

#include "inhouse/OstrelIniLineUnit.h"
#include "varlo/VlMethodScope.h"

VL_UNIT_SESSION("OneLineEdit");

namespace inhouse {

namespace {

class TOneLineValidator final : public QValidator {
public:
    using QValidator::QValidator;

    // Always Acceptable: the input is corrected in place, never refused. The cursor moves back by
    // the number of characters removed, clamped to the new length; e.g. length 12 to 10 with pos
    // 12 gives pos 10.
    State validate(QString& input, int& pos) const override {
        const QString line = IniLineText(input);
        if (line != input) {
            // A paste leaves the cursor after it, where the breaks taken out were.
            pos = std::clamp(pos - static_cast<int>(input.size() - line.size()), 0,
                             static_cast<int>(line.size()));
            input = line;
        }
        return Acceptable;
    }
};

} // namespace

void KeepLineBreaksOut(QLineEdit* edit) {
    VL_METHOD();
    // The validator is parented to the edit, so it is deleted with it.
    edit->setValidator(new TOneLineValidator(edit));
}

} // namespace inhouse
