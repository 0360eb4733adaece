import { useEffect } from 'react';
import { subscribeEvent } from '../../bridge/runtime';
import { eventHandlers } from './eventHandlers';

/** Turns backend events into store changes while the signed-in frame is mounted. Shows nothing. */
export function EventBridge() {
  useEffect(() => {
    const unsubscribes = Object.entries(eventHandlers).map(([name, handle]) =>
      subscribeEvent(name, handle),
    );
    return () => unsubscribes.forEach((unsubscribe) => unsubscribe());
  }, []);
  return null;
}
