import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { preloadSignedInFrame, RootView } from './RootView';
import { startSession } from './stores/authStore';
import { startTheme } from './stores/themeStore';
import './index.css';

startTheme();

// A kept session is signed in before the first screen, so no sign-in screen flashes by.
void startSession().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <RootView />
    </StrictMode>,
  ),
);

// The rest of the page loads once the first screen has been painted, not before it.
requestAnimationFrame(() => setTimeout(preloadSignedInFrame, 0));
