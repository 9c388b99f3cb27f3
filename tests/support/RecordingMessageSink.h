/*
 * Stores each box's text, caption and icon in messages in call order for assertions; texts()
 * returns only the texts.
 */
#pragma once
// Records message boxes in place of showing them; installs itself for its lifetime.
#include "port/MessageBox.h"

#include <QString>
#include <vector>

namespace testsupport {

class RecordingMessageSink final : public port::MessageSink {
public:
    struct Message {
        QString text;
        QString caption;
        port::MessageIcon icon;
    };

    // Install and restore pair up, so sinks nest when destroyed in reverse order of creation.
    RecordingMessageSink() : previous_(port::setMessageSink(this)) {}
    ~RecordingMessageSink() override { port::setMessageSink(previous_); }

    void show(const QString& text, const QString& caption, port::MessageIcon icon) override
    {
        messages.push_back({text, caption, icon});
    }

    std::vector<QString> texts() const
    {
        std::vector<QString> t;
        for (const auto& m : messages)
            t.push_back(m.text);
        return t;
    }

    std::vector<Message> messages;

private:
    port::MessageSink* previous_;
};

} // namespace testsupport
