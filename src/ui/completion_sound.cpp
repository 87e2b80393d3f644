#include "ui/completion_sound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace skysail {

CompletionSound::CompletionSound() = default;
CompletionSound::~CompletionSound() = default;

void CompletionSound::Play()
{
    if (!m_checked) {
        m_checked = true;
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        m_effect = std::make_unique<QSoundEffect>();
        m_effect->setSource(QUrl(QStringLiteral("qrc:/chime.wav")));
    }
    if (m_effect)
        m_effect->play();
}

} // namespace skysail
