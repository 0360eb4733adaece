import {
  Fragment,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
} from 'react';
import { itemAt, itemOffsets, visibleRange, windowSegments } from '../../lib/windowing';

/** The element scrolling the screen (the frame's main area) carries this attribute. */
export const scrollRootAttribute = 'data-scroll-root';

/** What the element a caller renders for one item spreads on itself. */
export interface WindowItemProps {
  'data-window-index': number;
  'aria-setsize': number;
  'aria-posinset': number;
  role?: 'listitem';
  style?: CSSProperties;
}

export interface WindowedListProps<T> {
  items: T[];
  /** A key that stays with an item across reloads (its ID). */
  keyOf(item: T): string;
  /** Renders one item as a `li` (as="ul") or a `div` (as="div") carrying `props`. */
  render(item: T, props: WindowItemProps): ReactNode;
  /** The height, in pixels, assumed for an item until it has been shown and measured. */
  estimate: number;
  /** Space under each item, in pixels (the list's own gap). */
  gap?: number;
  as?: 'ul' | 'div';
  className?: string;
  id?: string;
  'aria-label'?: string;
  /** Items put in beyond the view on each side, for smooth scrolling and Tab. */
  overscan?: number;
}

function scrollRootOf(el: HTMLElement): HTMLElement | null {
  return el.closest<HTMLElement>(`[${scrollRootAttribute}]`);
}

/** The part of the list inside the view, in the list's own coordinates. */
function viewOf(list: HTMLElement): { top: number; bottom: number } {
  const root = scrollRootOf(list);
  const rootTop = root ? root.getBoundingClientRect().top : 0;
  const height = (root ? root.clientHeight : 0) || window.innerHeight;
  const top = rootTop - list.getBoundingClientRect().top;
  return { top, bottom: top + height };
}

/**
 * A long list that puts in the page only the items near the view of the screen's scrolling area
 * (and the one holding the keyboard focus), with spaces of the right height for the rest, so a
 * list of 10,000 renders and updates like one of 30. It measures the items it shows and keeps
 * their heights by key; it does not scroll by itself, and it owns no data. Its items carry their
 * place in the whole list (aria-setsize/aria-posinset) for screen readers.
 */
export function WindowedList<T>({
  items,
  keyOf,
  render,
  estimate,
  gap = 0,
  as = 'div',
  className,
  id,
  'aria-label': label,
  overscan = 4,
}: WindowedListProps<T>) {
  const list = useRef<HTMLElement | null>(null);
  const heights = useRef(new Map<string, number>());
  const [measured, setMeasured] = useState(0);
  // Until it has looked, it takes the list to start at the top of a window-high view.
  const [view, setView] = useState(() => ({ top: 0, bottom: typeof window === 'undefined' ? 0 : window.innerHeight }));
  const [focusedKey, setFocusedKey] = useState<string | null>(null);

  const offsets = useMemo(
    () => itemOffsets(items.length, (i) => heights.current.get(keyOf(items[i])) ?? estimate + gap),
    // `measured` changes whenever `heights` learnt something.
    [items, estimate, gap, measured],
  );
  const range = visibleRange(offsets, view.top, view.bottom, overscan);
  // When the focused item itself goes, the one taking its place is kept in instead, so the
  // focus can move on to it (the next card) even far from the view.
  const pinnedAt = useRef<number | undefined>(undefined);
  let pinned: number | undefined;
  if (focusedKey !== null) {
    const at = items.findIndex((item) => keyOf(item) === focusedKey);
    pinned = at >= 0 ? at : pinnedAt.current === undefined ? undefined : Math.min(pinnedAt.current, items.length - 1);
    if (at >= 0) pinnedAt.current = at;
  }
  const segments = windowSegments(offsets, range, pinned);

  // Follows the view (the screen's scrolling, the window's size), rendering again only when that
  // changes which items are in.
  const offsetsNow = useRef(offsets);
  offsetsNow.current = offsets;
  const current = useRef({ items, keyOf });
  current.current = { items, keyOf };
  // The first item in view and where it starts, as of the last look at the view.
  const anchor = useRef<{ key: string; at: number } | null>(null);
  const lastShape = useRef('');
  const follow = useCallback(() => {
    const el = list.current;
    if (!el) return;
    const next = viewOf(el);
    setView((v) => {
      const was = visibleRange(offsetsNow.current, v.top, v.bottom, overscan);
      const now = visibleRange(offsetsNow.current, next.top, next.bottom, overscan);
      return was.start === now.start && was.end === now.end ? v : next;
    });
    const all = current.current.items;
    const first = all.length > 0 && next.top > 0 ? Math.min(itemAt(offsetsNow.current, next.top), all.length - 1) : -1;
    anchor.current = first < 0 ? null : { key: current.current.keyOf(all[first]), at: offsetsNow.current[first] };
  }, [overscan]);
  useLayoutEffect(() => {
    const el = list.current;
    if (!el) return;
    follow();
    const root = scrollRootOf(el) ?? window;
    root.addEventListener('scroll', follow, { passive: true });
    window.addEventListener('resize', follow);
    // Content above the list growing or shrinking (a folder's files opened) moves the list
    // within the view without any scrolling.
    const content = root instanceof HTMLElement ? root.firstElementChild : null;
    const resized = content && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(follow) : null;
    if (content) resized?.observe(content);
    return () => {
      root.removeEventListener('scroll', follow);
      window.removeEventListener('resize', follow);
      resized?.disconnect();
    };
  }, [follow]);

  // Items coming or going above the view (a new arrival at the top, heights measured late) would
  // push what the user looks at away: the scrolling area moves by as much, so the first item in
  // view stays put. (The list is kept out of the browser's own scroll anchoring, which not every
  // engine has, so the two never add up.)
  useLayoutEffect(() => {
    const el = list.current;
    const root = el ? scrollRootOf(el) : null;
    const was = anchor.current;
    let moved = false;
    if (root && was) {
      const now = items.findIndex((item) => keyOf(item) === was.key);
      const delta = now >= 0 ? offsets[now] - was.at : 0;
      if (Math.abs(delta) >= 1) {
        root.scrollTop += delta;
        moved = true;
      }
    }
    // An update that changed no height (the usual progress event) needs no look at the layout.
    const shape = `${items.length}:${offsets[items.length]}`;
    if (moved || shape !== lastShape.current) follow();
    lastShape.current = shape;
    // Only the items and their heights matter here; `keyOf` is a caller's inline function.
  }, [offsets, follow]);

  // Measures the items it shows as the browser lays them out (no layout forced at each update);
  // a change moves the spaces, and so the view within the list. Without ResizeObserver (jsdom)
  // the estimates stand.
  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new WeakSet<Element>());
  const onResize = (entries: ResizeObserverEntry[]) => {
    const { items: all, keyOf: key } = current.current;
    let changed = false;
    for (const e of entries) {
      const item = all[Number(e.target.getAttribute('data-window-index'))];
      const height = (e.target as HTMLElement).offsetHeight;
      if (item === undefined || height <= 0) continue;
      const k = key(item);
      if (Math.abs((heights.current.get(k) ?? -1) - height) >= 1) {
        heights.current.set(k, height);
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);
  };
  useLayoutEffect(() => {
    const el = list.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    observer.current ??= new ResizeObserver((entries) => onResize(entries));
    for (const child of Array.from(el.children)) {
      if (child.hasAttribute('data-window-index') && !observed.current.has(child)) {
        observer.current.observe(child);
        observed.current.add(child);
      }
    }
  });
  useEffect(
    () => () => {
      observer.current?.disconnect();
      observer.current = null;
      observed.current = new WeakSet();
    },
    [],
  );

  // The item holding the focus stays in the page however far the view moves from it.
  useEffect(() => {
    const el = list.current;
    if (!el) return;
    const keyAt = (node: EventTarget | null) => {
      const item = node instanceof Element ? node.closest('[data-window-index]') : null;
      if (!item || !el.contains(item)) return null;
      const entry = current.current.items[Number(item.getAttribute('data-window-index'))];
      return entry === undefined ? null : current.current.keyOf(entry);
    };
    const onIn = (e: FocusEvent) => setFocusedKey(keyAt(e.target));
    // Focus going nowhere (its control removed, the window left) keeps the item in.
    const onOut = (e: FocusEvent) => {
      if (e.relatedTarget instanceof Node && !el.contains(e.relatedTarget)) setFocusedKey(null);
    };
    el.addEventListener('focusin', onIn);
    el.addEventListener('focusout', onOut);
    return () => {
      el.removeEventListener('focusin', onIn);
      el.removeEventListener('focusout', onOut);
    };
  }, []);

  const Tag = as;
  const Item = as === 'ul' ? 'li' : 'div';
  return (
    <Tag
      ref={(el: HTMLElement | null) => {
        list.current = el;
      }}
      id={id}
      role={as === 'div' ? 'list' : undefined}
      aria-label={label}
      className={className}
      style={{ overflowAnchor: 'none' }}
    >
      {segments.map((s) =>
        s.kind === 'space' ? (
          <Item key={s.key} aria-hidden="true" data-window-space style={{ height: s.height }} />
        ) : (
          <Fragment key={keyOf(items[s.index])}>
            {render(items[s.index], {
              'data-window-index': s.index,
              'aria-setsize': items.length,
              'aria-posinset': s.index + 1,
              role: as === 'div' ? 'listitem' : undefined,
              style: gap ? { paddingBottom: gap } : undefined,
            })}
          </Fragment>
        ),
      )}
    </Tag>
  );
}
