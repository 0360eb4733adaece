import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RootView } from './RootView';
import './index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <RootView />
  </StrictMode>,
);
