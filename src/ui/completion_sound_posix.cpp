/*
 * Plays the chime through QSoundEffect, set up on the first play only.
 */
#include "ui/completion_sound.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

namespace skysail {

struct CompletionSound::Player
{
    QSoundEffect effect;
};

CompletionSound::CompletionSound() = default;
CompletionSound::~CompletionSound() = default;

void CompletionSound::Play()
{
    // The output check runs once: with no audio output then, m_player stays empty and every later
    // call plays nothing.
    if (!m_checked) {
        m_checked = true;
        if (QMediaDevices::audioOutputs().isEmpty())
            return;
        m_player = std::make_unique<Player>();
        m_player->effect.setSource(QUrl(QStringLiteral("qrc:/chime.wav")));
    }
    if (m_player)
        m_player->effect.play();
}

} // namespace skysail
