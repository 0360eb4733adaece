import { useEffect } from 'react';
import { subscribeEvents } from '../../bridge/runtime';
import { eventHandlers } from './eventHandlers';

/** Turns backend events into store changes while the signed-in frame is mounted. Shows nothing. */
export function EventBridge() {
  useEffect(() => subscribeEvents(eventHandlers), []);
  return null;
}
