// Keeps the document's language that of the store.
import { useEffect } from 'react';
import { useAppStore } from '../store';
import { setDocumentLanguage } from './translate';

export function useDocumentLanguage(): void {
  const language = useAppStore((s) => s.language);
  useEffect(() => {
    setDocumentLanguage(language);
  }, [language]);
}
