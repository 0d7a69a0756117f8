// Picture-in-picture and the window's own fullscreen state.
import { Expand, PictureInPicture2, Shrink } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslate } from '../../i18n';
import { getCurrentWindow } from '../../shell';
import { inBackground } from '../../background';
import { useAppStore } from '../../store';
import { BAR_BUTTON, ICON_SIZE } from './button-look';

export function PipButton() {
  const enterPip = useAppStore((s) => s.enterPip);
  return (
    <button
      type="button"
      title="Picture in picture"
      aria-label="Picture in picture"
      onClick={() => inBackground(enterPip())}
      className={BAR_BUTTON}
    >
      <PictureInPicture2 size={ICON_SIZE} />
    </button>
  );
}

// Whether the window is in fullscreen state; a failed question counts as no.
export async function windowIsFullscreen(): Promise<boolean> {
  try {
    return await getCurrentWindow().isFullscreen();
  } catch {
    return false;
  }
}

export async function setWindowFullscreen(fullscreen: boolean): Promise<void> {
  try {
    await getCurrentWindow().setFullscreen(fullscreen);
  } catch {
    // outside the shell, or refused
  }
}

export function WindowFullscreenButton() {
  const t = useTranslate();
  const [fullscreen, setFullscreen] = useState(false);

  useEffect(() => {
    let live = true;
    const ask = () => {
      let question;
      try {
        question = getCurrentWindow().isFullscreen();
      } catch {
        return;
      }
      question.then((answer) => live && setFullscreen(answer)).catch(() => undefined);
    };
    ask();
    window.addEventListener('resize', ask);
    return () => {
      live = false;
      window.removeEventListener('resize', ask);
    };
  }, []);

  const toggle = async () => {
    const next = !(await windowIsFullscreen());
    await setWindowFullscreen(next);
    setFullscreen(next);
  };

  const label = t(fullscreen ? 'player.exitFullscreen' : 'player.fullscreen');
  return (
    <button type="button" title={label} aria-label={label} onClick={() => void toggle()} className={BAR_BUTTON}>
      {fullscreen ? <Shrink size={ICON_SIZE} /> : <Expand size={ICON_SIZE} />}
    </button>
  );
}
