// The root of the window "main".
import { useEffect } from 'react';
import { setDocumentLanguage } from './i18n';
import { useAppStore } from './store';

export function App() {
  const language = useAppStore((state) => state.language);

  useEffect(() => {
    setDocumentLanguage(language);
  }, [language]);

  // Scaffold until the screens land: the window's frame and background, nothing in it yet.
  return <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200" />;
}
