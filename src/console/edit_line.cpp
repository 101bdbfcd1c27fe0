/*
 * Feeds keys one at a time to a LineEditor and mirrors its outcomes on the display until Enter, a
 * break or the end of the keys.
 */
#include "console/edit_line.h"

#include "console/line_editor.h"

namespace morvik {

EditedLine editLine(KeySource& keys, LineDisplay& display) {
    LineEditor editor;
    for (;;) {
        const Key key = keys.next();
        // Caught before the editor sees it; the text typed so far goes back unfinished.
        if (key.kind == KeyKind::Ended) {
            return {EditedLine::End::InputEnded, editor.text()};
        }
        switch (editor.apply(key)) {
            case LineEditor::Outcome::Unchanged:
                break;
            case LineEditor::Outcome::Edited:
                display.show(editor.text(), editor.cursor());
                break;
            case LineEditor::Outcome::Refused:
                display.bell();
                break;
            case LineEditor::Outcome::Entered:
                display.finish();
                return {EditedLine::End::Entered, editor.text()};
            // The display is left alone, so the caller can still put a mark after the answer.
            case LineEditor::Outcome::Break:
                return {EditedLine::End::Break, editor.text()};
        }
    }
}

}  // namespace morvik
