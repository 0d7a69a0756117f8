// Asks whether a movie or episode with a stored position resumes there; dismissing starts over.
import { Play, RotateCcw } from 'lucide-react';
import { Modal } from '../../components/Modal';
import { useTranslate } from '../../i18n';
import { formatPlaybackTime } from '../../playback';
import { useAppStore } from '../../store';

const RESUME_PROMPT_Z = 70;

export function ResumePrompt() {
  const t = useTranslate();
  const position = useAppStore((s) => s.resumePrompt);
  const pending = useAppStore((s) => s.pendingPlay !== null);
  const resolveResume = useAppStore((s) => s.resolveResume);
  if (position === null || !pending) return null;
  const at = formatPlaybackTime(position);
  return (
    <Modal title={t('resume.title')} onClose={() => resolveResume('restart')} z={RESUME_PROMPT_Z} width="w-96">
      <div className="flex flex-col gap-3 p-6 text-center">
        <h2 className="text-lg font-semibold text-white">{t('resume.title')}</h2>
        <p className="text-sm text-neutral-300">
          {t('resume.at')} <span className="text-violet-400">{at}</span>.
        </p>
        <button
          type="button"
          onClick={() => resolveResume('resume')}
          className="flex w-full items-center justify-center gap-1 rounded-xl bg-violet-600 py-3 text-sm font-semibold text-white hover:bg-violet-500"
        >
          <Play size={16} fill="currentColor" /> {t('resume.from')} {at}
        </button>
        <button
          type="button"
          onClick={() => resolveResume('restart')}
          className="flex w-full items-center justify-center gap-1 rounded-xl bg-white/10 py-3 text-sm text-neutral-200 hover:bg-white/20"
        >
          <RotateCcw size={16} /> {t('resume.restart')}
        </button>
      </div>
    </Modal>
  );
}
