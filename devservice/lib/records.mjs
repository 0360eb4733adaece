// The JSON shapes the client decodes. Keys that the client does not know
// are left out; optional ones the service has no value for (avatar_url,
// chunk_count) are omitted rather than sent as null or "".

export function userRecord(ctx, user) {
  return {
    id: user.id,
    username: user.username,
    email: user.email,
    online: ctx.realtime.isOnline(user.id),
    created_at: user.createdAt,
  };
}

// A contact relation as one side sees it: "user_id" is always the other user.
export function contactRecord(ctx, relation, viewerId) {
  const otherId = relation.requesterId === viewerId ? relation.addresseeId : relation.requesterId;
  const other = ctx.state.users.get(otherId);
  return {
    id: relation.id,
    user_id: otherId,
    username: other?.username ?? '',
    status: relation.status,
    online: ctx.realtime.isOnline(otherId),
    created_at: relation.createdAt,
  };
}

export function transferRecord(transfer) {
  const record = {
    id: transfer.id,
    sender_id: transfer.senderId,
    recipient_id: transfer.recipientId,
    filename: transfer.filename,
    file_size: transfer.size,
    mime_type: transfer.mimeType,
    status: transfer.status,
    checksum: transfer.checksum,
    created_at: transfer.createdAt,
  };
  if (transfer.completedAt) record.completed_at = transfer.completedAt;
  return record;
}
