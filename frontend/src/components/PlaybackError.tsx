// A playback failure with its retry and close buttons.
import { RotateCw, TriangleAlert } from 'lucide-react';
import { useAppStore } from '../store';

export function PlaybackError({ message, big = false }: { message: string; big?: boolean }) {
  const retry = useAppStore((s) => s.retry);
  const stop = useAppStore((s) => s.stop);
  return (
    <div className="flex max-w-sm flex-col items-center gap-3 px-6 text-center">
      <TriangleAlert size={big ? 40 : 28} className="text-amber-400" />
      <p className={big ? 'text-base text-white' : 'text-sm text-white'}>{message}</p>
      <div className="flex gap-3">
        <button
          type="button"
          onClick={() => void retry()}
          className="flex items-center gap-2 rounded-lg bg-violet-600 px-4 py-2 text-sm font-semibold text-white hover:bg-violet-500"
        >
          <RotateCw size={15} />
          Reintentar
        </button>
        <button
          type="button"
          onClick={() => void stop()}
          className="rounded-lg bg-white/10 px-4 py-2 text-sm text-neutral-200 hover:bg-white/20"
        >
          Cerrar
        </button>
      </div>
    </div>
  );
}
